#pragma once
// A disk's own description: the first line of FILE_ID.DIZ at its root, the
// file in which shareware disks and archives describe themselves. It is
// offered where the description is asked (the full-screen field comes
// filled with it; --add takes it when no --description is given), after the
// description the disk had when it was taken before.

#include <cstdint>
#include <span>
#include <string>

namespace talliver {

// The first line with anything on it, read as code page 437: control bytes
// and the characters the description field refuses (commas, full stops, ...)
// left out, blanks trimmed at both ends, cut to the field's 30 characters.
// Empty when nothing is left.
std::string description_from_file_id(std::span<const std::uint8_t> bytes);

// The same from "X:\FILE_ID.DIZ" of the drive (at most its first 4 KB);
// empty when there is none or it cannot be read (nothing is said: the field
// is then simply blank).
std::string read_file_id_description(char drive);

}  // namespace talliver
