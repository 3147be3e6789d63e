#pragma once
// What the header readers of our own formats (ARJ, ARC, ZOO) share: their
// little-endian fields (read as the stored files' are, store/stored_integers.h),
// names, and the one way a member joins a listing, within the limits.

#include <cstdint>
#include <span>
#include <string_view>

#include "archives/archive_listing.h"
#include "store/stored_integers.h"

namespace talliver::archives {

// The text up to its first NUL within field.
inline std::string_view c_string(std::span<const std::uint8_t> field) {
    std::size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    return {reinterpret_cast<const char*>(field.data()), n};
}

// Adds member with its name cut to ARCHIVE_NAME_MAX; false (too_many noted)
// when the listing is full and the reader should stop.
inline bool add_member(Listing& listing, Member member) {
    if (listing.members.size() >= ARCHIVE_MEMBERS_MAX) {
        listing.note(Trouble::too_many);
        return false;
    }
    if (member.path.size() > ARCHIVE_NAME_MAX) {
        member.path.resize(ARCHIVE_NAME_MAX);
        listing.note(Trouble::name_too_long);
    }
    listing.members.push_back(std::move(member));
    return true;
}

}  // namespace talliver::archives
