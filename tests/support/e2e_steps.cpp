#include "tests/support/e2e_steps.h"

#include <string>

namespace talliver::test {

namespace {

::testing::AssertionResult missing(const TmuxSession& tmux, std::string_view text) {
    return ::testing::AssertionFailure() << "\"" << std::string(text) << "\" did not come:\n"
                                         << tmux.capture();
}

}  // namespace

::testing::AssertionResult take_unlabelled_disk(TmuxSession& tmux, std::string_view name,
                                                std::string_view description) {
    tmux.send_key("6");
    if (!tmux.wait_for_text("Place the disk to be inventoried", 10s))
        return missing(tmux, "Place the disk to be inventoried");
    tmux.send_key("Enter");
    if (!tmux.wait_for_text("Enter disk name for inventory", 10s))
        return missing(tmux, "Enter disk name for inventory");
    tmux.send_text(name);
    tmux.send_key("Enter");
    if (!tmux.wait_for_text("Enter Disk Description", 10s))
        return missing(tmux, "Enter Disk Description");
    if (!description.empty()) tmux.send_text(description);
    tmux.send_key("Enter");
    if (!tmux.wait_for_text("inventoried, Y or N?", 20s))
        return missing(tmux, "inventoried, Y or N?");
    tmux.send_key("n");
    if (!tmux.wait_for_text_gone("inventoried, Y or N?", 10s))
        return ::testing::AssertionFailure() << "the another-disk question stayed:\n"
                                             << tmux.capture();
    return ::testing::AssertionSuccess();
}

}  // namespace talliver::test
