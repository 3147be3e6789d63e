#pragma once
// Test control of the name order. Tests and benchmarks only: the program
// never calls it.

namespace talliver {

// While refused, the sort cannot have the memory for its working copy, as
// when memory is short, and build_name_order takes its way without one.
void refuse_sort_memory(bool refused);
// While refused, not even the order's own array can be had, and
// build_name_order fails.
void refuse_name_order_memory(bool refused);

}  // namespace talliver
