#pragma once
// The disk names one sitting has taken so far (one --add, one Add/Update):
// a second medium of the sitting under a name the first one took would
// replace it unseen, so the sitting refuses it or names it otherwise.

#include <map>
#include <string>
#include <string_view>

namespace talliver {

class TakenNames {
public:
    // name: a disk name, blank-padded or not; letter case does not count.
    bool holds(std::string_view name) const;
    // by: the medium that took it, for the message that names both.
    void add(std::string_view name, std::string_view by);
    // The medium that took name, or null.
    const std::string* taken_by(std::string_view name) const;
    // name itself when the sitting has not taken it, else the first of
    // name-2, name-3 ... (name cut to keep 11 characters) that it has not:
    // the one way two media offered one name are told apart.
    std::string distinct(std::string_view name) const;

private:
    std::map<std::string, std::string> names_;  // trimmed and upper-cased, to the medium
};

}  // namespace talliver
