/*
 * Plays a queue of key codes to the program through the Console interface and reads the screen
 * from the shared model. Each queuing call ends in push, and wait_key takes the steps off the
 * front in the same order. The constructor attaches this console and the destructor puts the
 * previous one back, so nested consoles must end in reverse order.
 */
#include "tests/support/scripted_console.h"

#include <utility>

namespace talliver::test {

ScriptedConsole::ScriptedConsole() {
    previous_ = attach_console(this);
    scheme = MONO_SCHEME;
    screen_model() = ScreenModel{};
}

ScriptedConsole::~ScriptedConsole() {
    attach_console(previous_);
}

void ScriptedConsole::push(int code, bool ahead) {
    keys_.push_back(Step{code, std::move(pending_), ahead});
    // A moved-from function may still hold something, so it is cleared, or the action could run
    // again with the next key.
    pending_ = nullptr;
}

ScriptedConsole& ScriptedConsole::type(std::string_view text) {
    // The cast keeps characters above 127 positive where char is signed: 0x81 becomes 129, not
    // -127.
    for (char ch : text) push(static_cast<unsigned char>(ch));
    return *this;
}

ScriptedConsole& ScriptedConsole::type_ahead(std::string_view text) {
    for (char ch : text) push(static_cast<unsigned char>(ch), true);
    return *this;
}

void ScriptedConsole::drop_typed_ahead(const ScreenModel&) {
    while (!keys_.empty() && keys_.front().ahead) keys_.pop_front();
}

ScriptedConsole& ScriptedConsole::key(int code) {
    push(code);
    return *this;
}

ScriptedConsole& ScriptedConsole::keys(std::initializer_list<int> codes) {
    for (int code : codes) push(code);
    return *this;
}

ScriptedConsole& ScriptedConsole::then(std::function<void()> action) {
    // Held until the next push: a second call before that replaces the first action, and with no
    // key after it the action does not run.
    pending_ = std::move(action);
    return *this;
}

int ScriptedConsole::wait_key(const ScreenModel&) {
    if (keys_.empty()) throw ScriptExhausted();
    Step step = std::move(keys_.front());
    // The step leaves the queue before its action runs, so the action may queue more keys and
    // keys_left no longer counts this one.
    keys_.pop_front();
    if (step.before) step.before();
    return step.code;
}

bool ScriptedConsole::key_ready(const ScreenModel&) {
    // After delay_polls(2) two polls answer false and the third looks at the queue; wait_key
    // ignores the delay.
    if (poll_delay_ > 0) {
        --poll_delay_;
        return false;
    }
    return !keys_.empty();
}

std::string ScriptedConsole::row(int r) const {
    return screen_model().text(r);
}
std::string ScriptedConsole::text(int r, int c, int n) const {
    return screen_model().text(r, c, n);
}
int ScriptedConsole::attr(int r, int c) const {
    return screen_model().at(r, c).attr;
}
int ScriptedConsole::cursor_row() const {
    return screen_model().cursor_row;
}
int ScriptedConsole::cursor_col() const {
    return screen_model().cursor_col;
}

}  // namespace talliver::test
