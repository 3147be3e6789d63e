// Implements platform/drives/host_labels.h.
#include "platform/drives/host_labels.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "console/printable.h"
#include "platform/drives/host_listing.h"

namespace talliver::dos::host {

namespace {

// The fixed length label_bytes returns: longer labels are cut to it, shorter ones filled up with
// blanks.
constexpr std::size_t LABEL_WIDTH = 11;

// Gives 0 to 15, or -1 for anything but a hex digit, which makes unescape copy the backslash as it
// stands.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes bytes it will not put in a file name as "\xNN".
std::string unescape(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both digits must lie within the name, so a cut-off "\x2" is copied unchanged. "\x20"
        // gives hi 2 and lo 0, 2 * 16 + 0 = 32, a space; i then moves by 3 and the loop adds the
        // fourth.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int hi = hex_value(name[i + 2]);
            const int lo = hex_value(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

}  // namespace

std::string label_bytes(std::string_view label) {
    std::string out = printable(label).substr(0, LABEL_WIDTH);
    out.resize(LABEL_WIDTH, ' ');
    return out;
}

std::string device_label(dev_t dev, const char* by_label_dir) {
    const DirStream dir(UniqueFd(::open(by_label_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir.get()) return {};
    std::string label;
    const int fd = dirfd(dir.get());
    while (const dirent* d = readdir(dir.get())) {
        if (d->d_name[0] == '.') continue;
        struct stat st;
        // Without AT_SYMLINK_NOFOLLOW the link is followed to the device node. Its st_rdev is the
        // device it stands for; st_dev would be the filesystem the node lies on.
        if (fstatat(fd, d->d_name, &st, 0) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != dev)
            continue;
        label = unescape(d->d_name);
        break;
    }
    return label;
}

std::string mount_label(const std::string& host_dir, const char* by_label_dir) {
    struct stat here, parent;
    if (stat(host_dir.c_str(), &here) != 0 || !S_ISDIR(here.st_mode)) return {};
    if (stat((host_dir + "/..").c_str(), &parent) != 0) return {};
    // Crossing into a mounted filesystem changes st_dev. "/" has no parent but itself, so there
    // the same inode on the same device also counts as a mount root.
    const bool mount_root = here.st_dev != parent.st_dev ||
                            (here.st_ino == parent.st_ino && here.st_dev == parent.st_dev);
    if (!mount_root) return {};
    return device_label(here.st_dev, by_label_dir);
}

}  // namespace talliver::dos::host
