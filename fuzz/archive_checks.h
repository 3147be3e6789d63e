#pragma once
// What every archive reader's fuzzer checks of a listing, whatever the bytes:
// within the limits, and a member tree without a path that leaves the
// archive or a control byte in a name.
#include <cstdlib>

#include "archives/archive_listing.h"
#include "archives/member_tree.h"
#include "console/control_bytes.h"

namespace talliver::fuzz {

inline void check_listing(const archives::Listing& listing) {
    if (listing.members.size() > archives::ARCHIVE_MEMBERS_MAX) std::abort();
    for (const archives::Member& m : listing.members)
        if (m.path.size() > archives::ARCHIVE_NAME_MAX) std::abort();
    const archives::MemberTree tree = archives::build_member_tree(listing.members);
    if (tree.directories.empty()) std::abort();
    for (const archives::TreeDirectory& d : tree.directories) {
        std::size_t start = 0;
        while (!d.long_path.empty() && start <= d.long_path.size()) {
            std::size_t end = d.long_path.find('\\', start);
            if (end == std::string::npos) end = d.long_path.size();
            const std::string part = d.long_path.substr(start, end - start);
            if (part.empty() || part == "." || part == "..") std::abort();
            start = end + 1;
        }
        for (const archives::TreeFile& f : d.files) {
            if (f.dos_name.empty() || f.dos_name.size() > 12) std::abort();
            for (char c : f.long_name + f.dos_name)
                if (is_control_byte(c)) std::abort();
        }
        for (std::size_t child : d.children)
            if (child >= tree.directories.size()) std::abort();
    }
}

}  // namespace talliver::fuzz
