#pragma once
// ZIP archives built byte by byte, for the archives no tool makes on
// purpose: names with "..", control bytes or 64 KB, tens of thousands of
// members, a central directory that lies. Members are stored (method 0).

#include <cstdint>
#include <string>
#include <vector>

namespace talliver::test {

struct ZipMember {
    std::string name;
    std::string data;
    std::uint16_t date = 0x1C6E;    // 14 March 1994
    std::uint16_t time = 0x68A5;    // 13:05:10
    std::uint16_t flags = 0;        // 1: encrypted
    std::uint8_t attribute = 0x20;  // the DOS byte of the external attributes
};

struct ZipLies {
    std::uint32_t extra_entries = 0;        // the end record claims this many more
    std::uint32_t directory_offset_by = 0;  // the end record points this far past
};

std::vector<std::uint8_t> build_zip(const std::vector<ZipMember>& members, ZipLies lies = {});

}  // namespace talliver::test
