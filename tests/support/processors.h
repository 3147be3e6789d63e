#pragma once
// The processors this process may use, and the first of them alone: a test
// whose result must not depend on how many threads the work is split over
// runs it pinned to each set in turn (sched_setaffinity), then puts all back.

#include <sched.h>

#include <optional>

namespace talliver::test {

struct ProcessorSets {
    cpu_set_t all;
    cpu_set_t one;
};

// Empty when the process's affinity cannot be read.
inline std::optional<ProcessorSets> processor_sets() {
    ProcessorSets sets{};
    if (sched_getaffinity(0, sizeof sets.all, &sets.all) != 0) return std::nullopt;
    CPU_ZERO(&sets.one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &sets.all)) {
            CPU_SET(cpu, &sets.one);
            break;
        }
    return sets;
}

}  // namespace talliver::test
