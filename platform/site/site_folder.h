#pragma once
// The host side of the catalogue site: the folder the user names, looked at,
// made and filled. A file is written aside (a temporary in the same folder)
// and renamed into place, so that a reader never meets half of it; the
// site's own order of renames (site/site_writer.h) does the rest. Errors are
// errno values; 0 is success.

#include <string>
#include <string_view>
#include <vector>

namespace talliver::host {

enum class FolderKind { missing, folder, not_a_folder };

struct FolderLook {
    FolderKind kind = FolderKind::missing;
    int error = 0;                   // the folder exists but cannot be listed
    std::vector<std::string> names;  // its entries, "." and ".." left out
};

FolderLook look_at_folder(const std::string& path);
// Makes the folder (its parent must exist); EEXIST counts as made when it is a folder.
int make_folder(const std::string& path);
// Up to limit bytes from the start of a file.
int read_file_start(const std::string& path, std::size_t limit, std::string& text);
// Writes bytes into a temporary beside path, then renames it over path.
int write_file_aside(const std::string& path, std::string_view bytes);
int remove_file(const std::string& path);
// The prefix of the temporaries write_file_aside leaves behind when it is
// killed, so that the next writer can clear them.
inline constexpr std::string_view ASIDE_PREFIX = ".talliver-new-";

}  // namespace talliver::host
