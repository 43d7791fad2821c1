// Must not compile cleanly: the build's test "ErrorResultCannotBeDropped" compiles this file and
// expects the compiler to object to the dropped error, while the one dropped with `(void)`
// passes without a word.
#include "platform/error/error.h"

namespace {

platform::Error check() {
  return platform::Error("failed");
}

void caller() {
  (void)check();  // allowed: visibly dropped
  check();        // refused
}

}  // namespace

int main() {
  caller();
}
