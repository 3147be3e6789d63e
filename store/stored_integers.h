#pragma once
// The integers of the stored files: little-endian whatever the host, and at
// any offset (records pack them at odd ones). The pair's records, the save's
// marker, FULL-INV.TLV and FIND-INV.TLV write and read them this one way.

#include <cstdint>

namespace talliver {

inline void put16(unsigned char* out, std::uint16_t value) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
}
inline void put32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline void put64(unsigned char* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline std::uint16_t get16(const unsigned char* in) {
    return static_cast<std::uint16_t>(in[0] | in[1] << 8);
}
inline std::uint32_t get32(const unsigned char* in) {
    return std::uint32_t{in[0]} | std::uint32_t{in[1]} << 8 | std::uint32_t{in[2]} << 16 |
           std::uint32_t{in[3]} << 24;
}
inline std::uint64_t get64(const unsigned char* in) {
    return std::uint64_t{get32(in)} | std::uint64_t{get32(in + 4)} << 32;
}

}  // namespace talliver
