#include "tests/support/e2e_steps.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "store/inventory_records.h"

namespace talliver::test {

namespace {

::testing::AssertionResult missing(const TmuxSession& tmux, std::string_view text) {
    return ::testing::AssertionFailure() << "\"" << std::string(text) << "\" did not come:\n"
                                         << tmux.capture();
}

template <typename Record> std::vector<Record> records_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Record> out(bytes.size() / sizeof(Record));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Record));
    return out;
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

::testing::AssertionResult quit_and_save(TmuxSession& tmux) {
    tmux.send_key("9");
    if (!tmux.wait_for_text("Do you want an output delimited", 10s))
        return missing(tmux, "Do you want an output delimited");
    tmux.send_key("n");
    if (!tmux.wait_for_text("Save new or updated inventory files, Y/N", 10s))
        return missing(tmux, "Save new or updated inventory files, Y/N");
    tmux.send_key("y");
    if (!tmux.wait_for_text("Be sure the disk drive is ready", 10s))
        return missing(tmux, "Be sure the disk drive is ready");
    tmux.send_key("Enter");
    const auto status = tmux.wait_for_exit(15s);
    if (!status)
        return ::testing::AssertionFailure() << "the program did not end:\n" << tmux.capture();
    if (*status != 0) return ::testing::AssertionFailure() << "exit status " << *status;
    if (tmux.capture_history().find("TALLIVER.EXE Version 2.10") == std::string::npos)
        return ::testing::AssertionFailure() << "no closing screen:\n" << tmux.capture_history();
    return ::testing::AssertionSuccess();
}

std::vector<DiskEntry> stored_directories(const std::string& disk_inv) {
    std::vector<DiskEntry> out;
    for (const DiskInvRecord& record : records_of<DiskInvRecord>(disk_inv)) {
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
