#pragma once
// Sets (or, with a null value, removes) an environment variable for the life
// of the object and puts the old value back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace talliver::test {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// A terminal with colours: the equipment word then names an adapter with its
// own BIOS, and the first run asks about the monitor.
struct ColourTerminal {
    ScopedEnv term{"TERM", "xterm-256color"};
    ScopedEnv no_color{"NO_COLOR", nullptr};
};

}  // namespace talliver::test
