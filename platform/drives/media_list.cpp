// Implements platform/drives/media_list.h.
#include "platform/drives/media_list.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace talliver::dos::host {

namespace {

// A failed glob, a pattern without matches included, leaves the result empty, so list_media
// returns no paths with error 0 for it.
std::vector<std::string> matching(const std::string& pattern) {
    std::vector<std::string> paths;
    glob_t found{};
    // glob's own sorting is turned off because the sort below sets the order.
    if (::glob(pattern.c_str(), GLOB_TILDE | GLOB_NOSORT, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc; ++i) paths.emplace_back(found.gl_pathv[i]);
    ::globfree(&found);
    std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return ::strverscmp(a.c_str(), b.c_str()) < 0;
    });
    return paths;
}

}  // namespace

bool names_media_list(const std::string& location) {
    if (location.empty()) return false;
    if (location[0] != '@' && location.find_first_of("*?[") == std::string::npos) return false;
    struct stat st;
    // lstat does not follow links, so a dangling link of that very name still counts as one place.
    // The name is tested as given, with a leading "@" or "~" left in.
    return ::lstat(location.c_str(), &st) != 0;
}

std::string expand_home(std::string_view path) {
    if (path.empty() || path[0] != '~') return std::string(path);
    // Without a slash the whole path is the user part: "~" gives slash 1 and an empty user,
    // "~user/a" gives slash 5 and "user".
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string user(path.substr(1, slash - 1));
    std::string home;
    if (user.empty()) {
        if (const char* env = std::getenv("HOME"); env && *env)
            home = env;
        else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    } else if (const passwd* pw = getpwnam(user.c_str()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    // With no home folder found the path goes back unchanged, "~" and all.
    if (home.empty()) return std::string(path);
    return home + std::string(path.substr(slash));
}

std::vector<std::string> media_list_lines(std::string_view text, const std::string& list_dir) {
    std::vector<std::string> paths;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // The last line may lack its LF; end is then the text's size, and the clamp keeps
        // remove_prefix within the text.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The blank test comes first, so line[0] exists from here on. Leading blanks are not
        // trimmed: "  #a" is a path.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#') continue;
        if (line[0] == '~')
            paths.push_back(expand_home(line));
        else if (line[0] == '/' || list_dir.empty())
            paths.emplace_back(line);
        else if (list_dir.back() == '/')
            paths.push_back(list_dir + std::string(line));
        else
            paths.push_back(list_dir + "/" + std::string(line));
    }
    return paths;
}

std::vector<std::string> list_media(const std::string& location, int& error) {
    error = 0;
    if (location.empty() || location[0] != '@') return matching(location);
    const std::string list_path = expand_home(std::string_view(location).substr(1));
    std::ifstream in(list_path, std::ios::binary);
    if (!in) {
        // An errno of 0 would read as success, so ENOENT stands in for it.
        error = errno ? errno : ENOENT;
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::size_t slash = list_path.rfind('/');
    // "/shelf.txt" gives "/", while "shelf.txt" gives "", which leaves relative lines to the
    // process's working directory.
    const std::string list_dir = slash == std::string::npos ? std::string()
                                 : slash == 0               ? std::string("/")
                                                            : list_path.substr(0, slash);
    return media_list_lines(text.str(), list_dir);
}

}  // namespace talliver::dos::host
