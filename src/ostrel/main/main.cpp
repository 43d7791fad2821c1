#include "ostrel/main/heap.h"
#include "ostrel/main/run.h"

int main(int argc, char** argv) {
  ostrel::main::shareOneHeap();
  return ostrel::main::run(argc, argv);
}
