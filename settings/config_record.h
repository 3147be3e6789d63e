#pragma once
// CONFIG.TLV: one 71-byte record, no header, no checksum.
//
//   offset  size  content
//        0     1  display_mode
//        1     1  label_option
//        2     1  inventory_drive
//        3    65  inventory_path, NUL-terminated, zero after the terminator
//       68     1  info_screens
//       69     1  reserved, always 0
//       70     1  subdir_names (0 when never set)
//
// Encoding and decoding are pure so that tests and the fuzzer feed bytes.

#include <array>
#include <cstdint>
#include <span>

#include "settings/settings.h"

namespace talliver {

using ConfigRecord = std::array<std::uint8_t, CONFIG_RECORD_SIZE>;

inline constexpr std::size_t CONFIG_PATH_OFFSET = 3;
inline constexpr std::size_t CONFIG_PATH_WIDTH = 65;
inline constexpr std::size_t CONFIG_INFO_OFFSET = 68;
inline constexpr std::size_t CONFIG_RESERVED_OFFSET = 69;
inline constexpr std::size_t CONFIG_SUBDIR_OFFSET = 70;

ConfigRecord encode_config(const Settings& settings);
// Takes any bytes: a short record reads as if padded with zeros, a longer one
// is cut to 71 bytes, and a path field without a terminator gives its first 63
// characters. The result may hold impossible values; the start-up asks again
// for each of them.
Settings decode_config(std::span<const std::uint8_t> bytes);

}  // namespace talliver
