#pragma once
// The locations that make a drive a disk changer, and the media they list:
// a pattern (TALLIVER_DRIVE_A=~/floppies/*.img) or "@" and a text file of
// paths (TALLIVER_DRIVE_A=@shelf.txt, one path a line).

#include <string>
#include <string_view>
#include <vector>

namespace talliver::dos::host {

// True when location lists media rather than naming one place: it starts
// with "@" or holds a pattern character ("*", "?", "["), and nothing on the
// host has that very name (a folder called "Disks [1983]" stays one place).
bool names_media_list(const std::string& location);

// The media location lists, in order; error is 0, or the errno of a list
// file that cannot be read. A pattern gives the paths that match it (glob(3),
// a leading "~" expanded) in name order, numbers taken by value (GAMES2.IMG
// before GAMES10.IMG, as "ls -v" lists them). A list file gives its lines.
std::vector<std::string> list_media(const std::string& location, int& error);

// The paths of a list file's text: one a line, ends of line LF or CR LF;
// blank lines and lines starting with "#" are skipped; a leading "~" is the
// home folder, and other relative paths are taken from list_dir, the folder
// of the list file.
std::vector<std::string> media_list_lines(std::string_view text, const std::string& list_dir);

// path with a leading "~" or "~user" replaced by that home folder.
std::string expand_home(std::string_view path);

}  // namespace talliver::dos::host
