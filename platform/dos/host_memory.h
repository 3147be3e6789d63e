#pragma once
// The free-memory budget: TALLIVER_MEMORY, else the host's available memory
// at start-up.

#include <cstdint>
#include <optional>

namespace talliver::dos::host {

// Bytes, or a number with K, M or G (binary multiples, an optional "B"
// after); nullopt for anything else.
std::optional<std::uint64_t> parse_memory_budget(const char* text);

}  // namespace talliver::dos::host
