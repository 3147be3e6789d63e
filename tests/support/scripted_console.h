#pragma once
// A console for tests: keys come from a script, the screen is read back from
// the model. Attaching it also resets the model and the scheme, so every test
// starts from a blank monochrome screen.

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace talliver::test {

// Thrown when the program asks for a key the script does not have: the test
// fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the scripted console ran out of keys") {}
};

class ScriptedConsole final : public Console {
public:
    ScriptedConsole();
    ~ScriptedConsole() override;

    // Queues keys: plain characters of a text, or single key codes.
    ScriptedConsole& type(std::string_view text);
    ScriptedConsole& key(int code);
    ScriptedConsole& keys(std::initializer_list<int> codes);
    // Queues keys typed ahead, while work ran: a flush of the keyboard drops
    // those standing first in the queue; otherwise they are read as usual.
    ScriptedConsole& type_ahead(std::string_view text);
    // Runs action when the program asks for the next key queued after it,
    // before that key is handed out: a test looks at (or marks) the screen
    // exactly as it stands at that wait.
    ScriptedConsole& then(std::function<void()> action);

    int bells() const { return bells_; }
    int presents() const { return presents_; }
    std::size_t keys_left() const { return keys_.size(); }
    // Keys that key_ready reports as waiting only after this many polls.
    void delay_polls(int polls) { poll_delay_ = polls; }

    // Reading the screen back.
    std::string row(int r) const;                 // all 80 characters
    std::string text(int r, int c, int n) const;  // n characters from (r, c)
    int attr(int r, int c) const;
    int cursor_row() const;
    int cursor_col() const;

    void present(const ScreenModel&) override { ++presents_; }
    int wait_key(const ScreenModel&) override;
    bool key_ready(const ScreenModel&) override;
    void bell() override { ++bells_; }
    void drop_typed_ahead(const ScreenModel&) override;

private:
    struct Step {
        int code;
        std::function<void()> before;
        bool ahead = false;
    };
    void push(int code, bool ahead = false);

    std::deque<Step> keys_;
    std::function<void()> pending_;
    int bells_ = 0;
    int presents_ = 0;
    int poll_delay_ = 0;
    Console* previous_ = nullptr;
};

}  // namespace talliver::test
