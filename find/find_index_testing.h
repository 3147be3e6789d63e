#pragma once
// Benchmark control of the search index. Benchmarks only: the program never
// calls it.

namespace talliver {

// While left out, a save builds and writes no search index (FindIndexBuild
// does nothing), so that a save can be timed with its index and without.
void leave_out_find_index(bool left_out);

}  // namespace talliver
