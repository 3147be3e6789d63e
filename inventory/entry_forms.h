#pragma once
// The stored forms of a directory entry's name, date and time: the forms in
// which file names are shown, stored, sorted and compared everywhere else.

#include <cstdint>
#include <string_view>

namespace talliver {

// "AB.C" -> "AB      .C  ", "README" -> "README      ": the base name, then,
// when there is an extension, blanks to 8, "." and the extension; blanks to 12.
void format_file_name(std::string_view dos_name, char out[13]);
// DOS date word -> " 3/05/89": month blank-padded, day zero-padded, the year's
// last two digits.
void format_file_date(std::uint16_t dos_date, char out[9]);
// DOS time word -> " 1:05p", "12:30a", " 0:15a"; midnight is "12:00a". Seconds
// are dropped.
void format_file_time(std::uint16_t dos_time, char out[7]);

}  // namespace talliver
