// How the programs use the C library's heap. The daemon makes few allocations, and most of them
// at start-up: what matters is the memory they leave taken, not their speed.
//
//   int main(int argc, char** argv) {
//     ostrel::main::shareOneHeap();  // first, before any thread starts
//     ...
//   }
#pragma once

namespace ostrel::main {

// Every thread allocates from the main thread's heap, rather than from an arena of its own
// that the C library would otherwise make for each thread that allocates (each keeping the
// pages it once used). A thread that has allocated before keeps its arena, so this comes
// before the program starts any.
void shareOneHeap();

}  // namespace ostrel::main
