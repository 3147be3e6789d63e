/*
 * Builds real files, directories and links in a private temporary directory through POSIX calls,
 * so that a test decides size, mode and time exactly. The helpers turn a relative name into a host
 * path with at() and create no parents, so dir() must come before anything placed inside it.
 */
#include "tests/support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talliver::test {

TempTree::TempTree() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the X characters in place, hence a mutable string that then holds the
    // real path.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/talliver-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

TempTree::~TempTree() {
    std::error_code ignored;
    // A test may have taken the write bits off a directory.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
    std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::at(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

void TempTree::file(std::string_view relative, long long size, std::time_t mtime, int mode) const {
    const std::string p = at(relative);
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + p);
    // Size 0 needs no call: O_TRUNC has already emptied the file.
    if (size > 0 && ftruncate(fd, size) != 0) throw std::runtime_error("cannot size " + p);
    ::close(fd);
    // The umask strips bits from a mode given to open (022 turns 0666 into 0644), but not from one
    // given to chmod.
    chmod(p.c_str(), static_cast<mode_t>(mode));
    // Comes after ftruncate, which would set the time to now.
    if (mtime != -1) set_mtime(p, mtime);
}

void TempTree::write(std::string_view relative, std::string_view content) const {
    std::ofstream out(at(relative), std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempTree::read(std::string_view relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TempTree::dir(std::string_view relative, int mode) const {
    const std::string p = at(relative);
    if (mkdir(p.c_str(), static_cast<mode_t>(mode)) != 0)
        throw std::runtime_error("cannot make " + p);
    chmod(p.c_str(), static_cast<mode_t>(mode));
}

bool set_mtime(const std::string& host_path, std::time_t when) {
    // With the NOFOLLOW flag a link's own times change, not its target's.
    const timespec times[2] = {{when, 0}, {when, 0}};
    return utimensat(AT_FDCWD, host_path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::tm calendar_fields(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    // tm counts years from 1900 and months from 0: December 2026 is 126 and 11.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm t = calendar_fields(year, month, day, hour, minute, second);
    // timegm ignores the local zone and normalises: month 13 of 2025 becomes January 2026.
    return timegm(&t);
}

void TempTree::link(std::string_view relative, std::string_view target) const {
    const std::string p = at(relative);
    // The target is stored as given, not passed through at(), so a relative one counts from the
    // link's directory.
    if (symlink(std::string(target).c_str(), p.c_str()) != 0)
        throw std::runtime_error("cannot link " + p);
}

}  // namespace talliver::test
