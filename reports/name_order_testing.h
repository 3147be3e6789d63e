#pragma once
// Test control of the name order. Tests and benchmarks only: the program
// never calls it.

namespace talliver {

// While refused, the sort cannot have the memory for its working copy, as
// when memory is short, and build_name_order takes its in-place way.
void refuse_sort_memory(bool refused);

}  // namespace talliver
