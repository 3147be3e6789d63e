#pragma once
// An archive's members as the catalogue holds them: a directory named after
// the archive, with a subdirectory for each directory inside it, breadth
// first as the disk's own directories are walked. Names get 8.3 aliases as
// a directory drive forms them (platform/dos/short_names.h), so the same
// archive always gives the same names; the stored names are kept beside
// them for the store of whole names.
//
// Stored paths are made harmless first: "." and ".." parts, a leading
// separator or drive and empty parts are dropped, control bytes become "_";
// unsafe is set when anything but "." and empty parts had to go.

#include <string>
#include <vector>

#include "archives/archive_listing.h"

namespace talliver::archives {

struct TreeFile {
    std::string dos_name;   // "DOOMS.EXE", the alias
    std::string long_name;  // the stored name of the member's last part
    const Member* member;   // into the listing the tree was built from
};

struct TreeDirectory {
    std::string relative;         // the aliases below the archive, "" for its root, "DATA\SUB"
    std::string long_path;        // the stored parts, "Data\Sub"
    std::vector<TreeFile> files;  // in the archive's order
    std::vector<std::size_t> children;  // indices of its subdirectories in the tree
};

struct MemberTree {
    std::vector<TreeDirectory> directories;  // the archive's root first, then breadth first
    bool unsafe = false;
};

MemberTree build_member_tree(const std::vector<Member>& members);

}  // namespace talliver::archives
