#include "tests/support/e2e_steps.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "store/inventory_records.h"
#include "tests/support/host_tools.h"

namespace talliver::test {

namespace {

// Reads the file as a plain array of Record, which must be trivially copyable and laid out as on
// disk. Bytes after the last whole record are dropped: 250 bytes of 100-byte records give two. A
// file that can't be opened gives an empty vector.
template <typename Record> std::vector<Record> records_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Record> out(bytes.size() / sizeof(Record));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Record));
    return out;
}

}  // namespace

RunFolders::RunFolders() {
    // Creates home on the way to .config, so home needs no call of its own.
    std::filesystem::create_directories(at("home/.config"));
    dir("work");
}

TmuxOptions RunFolders::options(std::vector<std::pair<std::string, std::string>> env) const {
    TmuxOptions o;
    o.working_dir = work();
    o.env = {{"HOME", home()}, {"XDG_CONFIG_HOME", at("home/.config")}};
    // env was taken by value, so its strings can be moved; they follow the two standard variables.
    for (auto& variable : env) o.env.push_back(std::move(variable));
    return o;
}

// Folders are quoted, but line goes in raw so that it can hold pipes, redirections and several
// commands. The && keeps line from running in the wrong folder when cd fails.
std::string RunFolders::shell_line(const std::string& line, std::string_view in) const {
    return "cd " + shell_quoted(in.empty() ? path() : at(in)) +
           " && { HOME=" + shell_quoted(home()) +
           " XDG_CONFIG_HOME=" + shell_quoted(at("home/.config")) + " TZ=UTC MTOOLS_SKIP_CHECK=1 " +
           line + "; }";
}

int RunFolders::sh(const std::string& line, std::string_view in) const {
    // The line's own redirections stand inside the group.
    const int status =
        std::system(("{ " + shell_line(line, in) + "; } </dev/null >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

::testing::AssertionResult shows(const TmuxSession& tmux, std::string_view text,
                                 std::chrono::milliseconds timeout) {
    if (tmux.wait_for_text(text, timeout)) return ::testing::AssertionSuccess();
    // The screen is captured after the wait has run out, so the message shows what stood there
    // instead of the text.
    return ::testing::AssertionFailure() << "\"" << std::string(text) << "\" did not come:\n"
                                         << tmux.capture();
}

::testing::AssertionResult past_title(TmuxSession& tmux) {
    if (!tmux.started()) return ::testing::AssertionFailure() << "tmux did not start";
    if (auto shown = shows(tmux, "Press a key when ready to proceed"); !shown) return shown;
    // Returns without waiting for the next screen, because what follows the title depends on the
    // run; the caller waits for the screen it expects.
    tmux.send_key("Enter");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult start_new_files(TmuxSession& tmux, char drive) {
    if (auto past = past_title(tmux); !past) return past;
    if (auto shown = shows(tmux, "press another key to start new files"); !shown) return shown;
    tmux.send_key("Enter");
    if (auto shown = shows(tmux, "M A I N   M E N U"); !shown) return shown;
    // The menu heading alone doesn't tell which drive is selected; for 'A' this line reads "Take
    // Inventory on A:".
    return shows(tmux, std::string("Take Inventory on ") + drive + ":");
}

::testing::AssertionResult describe_disk(TmuxSession& tmux, std::string_view description,
                                         std::string_view then) {
    if (auto shown = shows(tmux, "Enter Disk Description"); !shown) return shown;
    if (!description.empty()) tmux.send_text(description);
    tmux.send_key("Enter");
    return shows(tmux, then, std::chrono::seconds(20));
}

::testing::AssertionResult no_other_disk(TmuxSession& tmux) {
    tmux.send_key("n");
    // Waiting until the question has gone keeps the next step's keys from being typed into it.
    if (tmux.wait_for_text_gone("inventoried, Y or N?", std::chrono::seconds(15)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the another-disk question stayed:\n" << tmux.capture();
}

::testing::AssertionResult take_unlabelled_disk(TmuxSession& tmux, std::string_view name,
                                                std::string_view description) {
    // Expects the main menu to be showing already; the key is sent without a wait.
    tmux.send_key("6");
    if (auto shown = shows(tmux, "Place the disk to be inventoried"); !shown) return shown;
    tmux.send_key("Enter");
    if (auto shown = shows(tmux, "Enter disk name for inventory"); !shown) return shown;
    tmux.send_text(name);
    tmux.send_key("Enter");
    if (auto described = describe_disk(tmux, description); !described) return described;
    return no_other_disk(tmux);
}

::testing::AssertionResult quit_and_save(TmuxSession& tmux) {
    tmux.send_key("9");
    if (auto shown = shows(tmux, "Do you want an output delimited"); !shown) return shown;
    tmux.send_key("n");
    if (auto shown = shows(tmux, "Save new or updated inventory files, Y/N"); !shown) return shown;
    tmux.send_key("y");
    if (auto shown = shows(tmux, "Be sure the disk drive is ready"); !shown) return shown;
    tmux.send_key("Enter");
    const auto status = tmux.wait_for_exit(15s);
    if (!status)
        return ::testing::AssertionFailure() << "the program did not end:\n" << tmux.capture();
    if (*status != 0) return ::testing::AssertionFailure() << "exit status " << *status;
    // A normal end leaves the terminal as it was found: nothing of the
    // program's screens stays behind.
    if (tmux.capture_history().find("TALLIVER.EXE Version 2.10") != std::string::npos)
        return ::testing::AssertionFailure() << "a screen left behind:\n" << tmux.capture_history();
    return ::testing::AssertionSuccess();
}

std::vector<DiskEntry> stored_directories(const std::string& disk_inv) {
    std::vector<DiskEntry> out;
    for (const DiskInvRecord& record : records_of<DiskInvRecord>(disk_inv)) {
        // Value-initialised, so members the decoder doesn't set stay zero or null.
        DiskEntry entry{};
        decode_disk_record(record, entry);
        out.push_back(entry);
    }
    return out;
}

std::vector<FileEntry> stored_files(const std::string& file_inv) {
    std::vector<FileEntry> out;
    for (const FileInvRecord& record : records_of<FileInvRecord>(file_inv)) {
        FileEntry entry{};
        decode_file_record(record, entry);
        out.push_back(entry);
    }
    return out;
}

}  // namespace talliver::test
