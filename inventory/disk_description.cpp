// Implements inventory/disk_description.h.
#include "inventory/disk_description.h"

#include <string_view>

#include "console/control_bytes.h"
#include "console/dos_services.h"
#include "console/entry_fields.h"
#include "console/messages.h"

namespace talliver {

namespace {

constexpr std::size_t DESCRIPTION_WIDTH = 30;
// A description line never needs more; a huge FILE_ID.DIZ is not read whole.
constexpr std::size_t READ_MAX = 4096;
constexpr std::uint8_t DOS_END_OF_FILE = 0x1A;

bool kept(std::uint8_t byte) {
    if (byte >= 0x80) return true;  // code page 437 letters and signs
    return !is_control_byte(static_cast<char>(byte)) && is_name_char(byte);
}

}  // namespace

std::string description_from_file_id(std::span<const std::uint8_t> bytes) {
    std::string line;
    for (std::uint8_t byte : bytes) {
        if (byte == 0 || byte == DOS_END_OF_FILE) break;
        if (byte == '\r' || byte == '\n') {
            if (!line.empty()) break;
            continue;
        }
        if (!kept(byte) || (line.empty() && byte == ' ')) continue;
        line.push_back(static_cast<char>(byte));
    }
    if (line.size() > DESCRIPTION_WIDTH) line.resize(DESCRIPTION_WIDTH);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string read_file_id_description(char drive) {
    const std::string path = std::string(1, drive) + ":\\FILE_ID.DIZ";
    int error = dos::ERR_NONE;
    dos::File file = dos::open_file(path, dos::OpenMode::read_binary, error);
    if (error != dos::ERR_NONE) {
        // No FILE_ID.DIZ is the rule; a disk that fails here fails again in
        // the walk, which says so.
        critical_error_text.clear();
        return {};
    }
    std::uint8_t bytes[READ_MAX];
    const long n = file.read_at(0, bytes, sizeof bytes);
    critical_error_text.clear();
    if (n <= 0) return {};
    return description_from_file_id({bytes, static_cast<std::size_t>(n)});
}

}  // namespace talliver
