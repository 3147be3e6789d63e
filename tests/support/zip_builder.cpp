#include "tests/support/zip_builder.h"

namespace talliver::test {

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put(std::vector<std::uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

std::vector<std::uint8_t> build_zip(const std::vector<ZipMember>& members, ZipLies lies) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint32_t> offsets;
    for (const ZipMember& m : members) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, m.flags);
        put16(out, 0);  // stored
        put16(out, m.time);
        put16(out, m.date);
        put32(out, 0);  // CRC, unchecked by a listing
        put32(out, static_cast<std::uint32_t>(m.data.size()));
        put32(out, static_cast<std::uint32_t>(m.data.size()));
        put16(out, static_cast<std::uint32_t>(m.name.size()));
        put16(out, 0);
        put(out, m.name);
        put(out, m.data);
    }
    const auto directory = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ZipMember& m = members[i];
        put32(out, 0x02014B50);
        put16(out, 20);  // made by MS-DOS
        put16(out, 20);
        put16(out, m.flags);
        put16(out, 0);
        put16(out, m.time);
        put16(out, m.date);
        put32(out, 0);
        put32(out, static_cast<std::uint32_t>(m.data.size()));
        put32(out, static_cast<std::uint32_t>(m.data.size()));
        put16(out, static_cast<std::uint32_t>(m.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, m.attribute);
        put32(out, offsets[i]);
        put(out, m.name);
    }
    const auto size = static_cast<std::uint32_t>(out.size()) - directory;
    const std::uint32_t count = static_cast<std::uint32_t>(members.size()) + lies.extra_entries;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count > 0xFFFF ? 0xFFFF : count);
    put16(out, count > 0xFFFF ? 0xFFFF : count);
    put32(out, size);
    put32(out, directory + lies.directory_offset_by);
    put16(out, 0);
    return out;
}

}  // namespace talliver::test
