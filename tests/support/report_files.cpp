/*
 * Reads output files whole and cuts them into lines that a test can compare one by one. The
 * polling and the CR LF splitting both build on read_bytes, while expected files go through plain
 * getline. Marks put in for form feeds and bare line feeds are ordinary text, so an expected file
 * has to spell them the same way.
 */
#include "tests/support/report_files.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace talliver::test {

std::string read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool wait_for_file_end(const std::filesystem::path& file, std::string_view tail) {
    for (int i = 0; i < 200; ++i) {
        // Read again from the start each round, as the writer may have added bytes; a file not
        // there yet reads as empty.
        const std::string bytes = read_bytes(file);
        if (bytes.size() >= tail.size() && bytes.ends_with(tail)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::vector<std::string> read_crlf_lines(const std::filesystem::path& file) {
    const std::string bytes = read_bytes(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\n', start);
        // Text after the last line feed is kept without a mark, and a file ending in a line feed
        // gets no empty last line.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        else
            line += "<LF without CR>";
        lines.push_back(line);
        start = end + 1;
    }
    // Form feeds are shown as <FF> so the expected files stay plain text.
    for (std::string& line : lines)
        for (std::size_t at; (at = line.find('\f')) != std::string::npos;)
            line.replace(at, 1, "<FF>");
    return lines;
}

std::vector<std::string> read_expected(const std::string& name_under_data) {
    std::ifstream in(std::string(TALLIVER_TEST_DATA) + "/" + name_under_data);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace talliver::test
