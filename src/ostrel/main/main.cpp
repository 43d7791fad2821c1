#include "ostrel/main/run.h"

int main(int argc, char** argv) {
  return ostrel::main::run(argc, argv);
}
