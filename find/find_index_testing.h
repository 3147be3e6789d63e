#pragma once
// Benchmark control of the search index. Benchmarks only: the program never
// calls it.

#include <cstddef>

#include "store/catalogue.h"

namespace talliver {

// While left out, a save builds and writes no search index (FindIndexBuild
// does nothing), so that a save can be timed with its index and without.
void leave_out_find_index(bool left_out);

// Builds the index of the catalogue as a save does while the pair is
// written (in ranges on the processors there are), and lets it go: the
// bytes its file would hold.
std::size_t build_find_index_alone(const Inventory& inventory);

}  // namespace talliver
