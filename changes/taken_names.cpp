#include "changes/taken_names.h"

#include "console/ascii_case.h"

namespace talliver {

namespace {

constexpr std::size_t DISK_NAME_WIDTH = 11;

std::string key_of(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.remove_suffix(1);
    return ascii_upper(name);
}

}  // namespace

bool TakenNames::holds(std::string_view name) const {
    return names_.count(key_of(name)) != 0;
}

void TakenNames::add(std::string_view name, std::string_view by) {
    names_.emplace(key_of(name), std::string(by));
}

const std::string* TakenNames::taken_by(std::string_view name) const {
    const auto found = names_.find(key_of(name));
    return found == names_.end() ? nullptr : &found->second;
}

std::string TakenNames::distinct(std::string_view name) const {
    std::string base = key_of(name);
    if (!holds(base)) return base;
    for (int n = 2;; ++n) {
        // Built by appending: "-" + to_string trips a false overlap warning in g++ 12 at -O3.
        std::string tail("-");
        tail += std::to_string(n);
        std::string candidate = base.substr(0, DISK_NAME_WIDTH - tail.size()) + tail;
        if (!holds(candidate)) return candidate;
    }
}

}  // namespace talliver
