#include "platform/names/long_names.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/utf8.h"

namespace talliver::names {

namespace {

constexpr std::uint8_t LAST_ENTRY = 0x40;
constexpr int MOST_ENTRIES = 20;  // 255 units and the terminator
constexpr int UNITS_PER_ENTRY = 13;
// Where an entry's 13 units stand: 5, 6 and 2 of them.
constexpr int UNIT_OFFSETS[UNITS_PER_ENTRY] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The name without a version (";1") or a dot that ends it.
void drop_version(std::string& name) {
    const std::size_t semicolon = name.rfind(';');
    if (semicolon != std::string::npos &&
        std::all_of(name.begin() + static_cast<long>(semicolon) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        name.resize(semicolon);
    if (name.size() > 1 && name.back() == '.') name.pop_back();
}

}  // namespace

void append_bytes(std::string& text, const char* bytes, std::size_t count) {
    const std::size_t at = text.size();
    text.resize(at + count);
    char* to = text.data() + at;
    if (count >= 16) {
        for (std::size_t k = 0; k + 16 < count; k += 16) std::memcpy(to + k, bytes + k, 16);
        std::memcpy(to + count - 16, bytes + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(to, bytes, 8);
        std::memcpy(to + count - 8, bytes + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, bytes, 4);
        std::memcpy(to + count - 4, bytes + count - 4, 4);
    } else {
        for (std::size_t k = 0; k < count; ++k) to[k] = bytes[k];
    }
}

std::string utf8_of_utf16(std::span<const char16_t> units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, 0xFFFD);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

std::uint8_t vfat_checksum(std::span<const std::uint8_t, 11> short_name) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : short_name)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + b);
    return sum;
}

void VfatRun::take(std::span<const std::uint8_t, 32> entry) {
    const int order = entry[0] & 0x3F;
    const bool last = (entry[0] & LAST_ENTRY) != 0;
    if (order == 0 || order > MOST_ENTRIES) {
        drop();
        return;
    }
    if (last) {
        // A new run begins here, whatever came before it.
        units_.assign(static_cast<std::size_t>(order) * UNITS_PER_ENTRY, 0xFFFF);
        count_ = order;
        checksum_ = entry[13];
    } else if (order != expected_ || entry[13] != checksum_) {
        drop();
        return;
    }
    const std::size_t base = static_cast<std::size_t>(order - 1) * UNITS_PER_ENTRY;
    for (int k = 0; k < UNITS_PER_ENTRY; ++k)
        units_[base + static_cast<std::size_t>(k)] =
            static_cast<char16_t>(entry[UNIT_OFFSETS[k]] | entry[UNIT_OFFSETS[k] + 1] << 8);
    expected_ = order - 1;
}

std::string VfatRun::finish(std::span<const std::uint8_t, 11> short_name) {
    const bool whole =
        count_ > 0 && expected_ == 0 && !units_.empty() && checksum_ == vfat_checksum(short_name);
    std::vector<char16_t> units = std::move(units_);
    drop();
    count_ = 0;
    if (!whole) return {};
    // The name ends at a terminator; the rest of its last entry is padding.
    const auto end = std::find(units.begin(), units.end(), char16_t{0});
    units.erase(end, units.end());
    if (units.empty()) return {};
    return utf8_of_utf16(units);
}

std::string joliet_name(std::span<const std::uint8_t> identifier) {
    std::vector<char16_t> units;
    units.reserve(identifier.size() / 2);
    for (std::size_t i = 0; i + 1 < identifier.size(); i += 2)
        units.push_back(static_cast<char16_t>(identifier[i] << 8 | identifier[i + 1]));
    std::string name = utf8_of_utf16(units);
    drop_version(name);
    return name;
}

void rock_ridge_name(std::span<const std::uint8_t> system_use,
                     const ContinuationRead& read_continuation, std::string& name) {
    name.clear();
    bool more = false;  // the last NM said that more of the name follows
    bool found = false;
    // The record's own field is read where it stands; only a continuation
    // area is copied, and the areas read are remembered so none is read twice.
    std::span<const std::uint8_t> area = system_use;
    std::vector<std::uint8_t> continuation;
    // Filled as areas are met (a record of its own field alone, as nearly
    // all are, clears none of it).
    std::uint64_t visited[MAX_CONTINUATIONS];
    int areas = 0;
    for (;;) {
        bool has_next = false;
        std::uint32_t next_lsn = 0, next_offset = 0, next_length = 0;
        std::size_t at = 0;
        while (at + 4 <= area.size()) {
            const std::uint8_t* e = area.data() + at;
            const std::size_t length = e[2];
            if (length < 4 || at + length > area.size()) break;
            if (e[0] == 'S' && e[1] == 'T') break;
            if (e[0] == 'N' && e[1] == 'M' && length >= 5) {
                const std::uint8_t flags = e[4];
                // "." and ".." spelled as flags: no name of their own.
                if (!(flags & 0x06)) {
                    if (found && !more) name.clear();  // a second name: the last one stands
                    append_bytes(name, reinterpret_cast<const char*>(e + 5), length - 5);
                    found = true;
                    more = (flags & 0x01) != 0;
                    if (name.size() > MAX_NAME) {
                        name.clear();
                        return;
                    }
                }
            } else if (e[0] == 'C' && e[1] == 'E' && length >= 28) {
                has_next = true;
                next_lsn = le32(e + 4);
                next_offset = le32(e + 12);
                next_length = le32(e + 20);
            }
            at += length;
        }
        if (!has_next || !read_continuation || areas == MAX_CONTINUATIONS) break;
        const std::uint64_t place = std::uint64_t{next_lsn} << 32 | next_offset;
        if (std::find(visited, visited + areas, place) != visited + areas) break;
        visited[areas++] = place;
        if (next_length == 0 || next_length > 65536) break;
        if (!read_continuation(next_lsn, next_offset, next_length, continuation)) break;
        area = continuation;
    }
    if (!found || more) name.clear();
}

}  // namespace talliver::names
