#include "settings/config_record.h"

#include <algorithm>
#include <cstring>

namespace talliver {

namespace {

constexpr std::size_t PATH_LIMIT = sizeof Settings{}.inventory_path - 1;  // 63

}  // namespace

ConfigRecord encode_config(const Settings& settings) {
    ConfigRecord record{};
    record[0] = static_cast<std::uint8_t>(settings.display_mode);
    record[1] = static_cast<std::uint8_t>(settings.label_option);
    record[2] = static_cast<std::uint8_t>(settings.inventory_drive);
    const std::size_t length = strnlen(settings.inventory_path, PATH_LIMIT);
    std::memcpy(record.data() + CONFIG_PATH_OFFSET, settings.inventory_path, length);
    record[CONFIG_INFO_OFFSET] = static_cast<std::uint8_t>(settings.info_screens);
    record[CONFIG_SUBDIR_OFFSET] = static_cast<std::uint8_t>(settings.subdir_names);
    return record;
}

Settings decode_config(std::span<const std::uint8_t> bytes) {
    ConfigRecord record{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());

    Settings settings;
    settings.display_mode = static_cast<char>(record[0]);
    settings.label_option = static_cast<char>(record[1]);
    settings.inventory_drive = static_cast<char>(record[2]);
    const std::uint8_t* path = record.data() + CONFIG_PATH_OFFSET;
    for (std::size_t i = 0; i < PATH_LIMIT && path[i] != 0; ++i)
        settings.inventory_path[i] = static_cast<char>(path[i]);
    settings.info_screens = static_cast<char>(record[CONFIG_INFO_OFFSET]);
    settings.subdir_names = static_cast<char>(record[CONFIG_SUBDIR_OFFSET]);
    return settings;
}

}  // namespace talliver
