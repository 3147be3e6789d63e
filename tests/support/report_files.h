#pragma once
// What a report or the export wrote, read back: a text file as its lines, a
// file as its bytes, and the expected-output files under tests/data.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talliver::test {

// The lines of a text file written with CR LF line ends; a line whose end is
// not CR LF keeps what it has. Empty when the file is missing.
std::vector<std::string> read_crlf_lines(const std::filesystem::path& file);
// The whole file as bytes.
std::string read_bytes(const std::filesystem::path& file);
// Polls (for about ten seconds) until the file ends with tail: a report or
// printout another process is still writing.
bool wait_for_file_end(const std::filesystem::path& file, std::string_view tail);
// The lines of an expected-output file under tests/data (LF line ends).
std::vector<std::string> read_expected(const std::string& name_under_data);

}  // namespace talliver::test
