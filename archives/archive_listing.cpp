// Implements archives/archive_listing.h: which reader an archive gets.
#include "archives/archive_listing.h"

#include <array>

#include "platform/dos/short_names.h"

namespace talliver::archives {

namespace {

std::string_view extension_of(std::string_view dos_name) {
    const std::size_t dot = dos_name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : dos_name.substr(dot + 1);
}

constexpr std::array<std::string_view, 16> EXTENSIONS = {
    "ZIP", "LZH", "LHA", "ARJ", "ARC", "PAK", "ZOO", "CAB",
    "RAR", "7Z",  "TAR", "TGZ", "GZ",  "BZ2", "TBZ", "EXE",
};

}  // namespace

// Each within TROUBLE_TEXT_MAX characters, so that an 8.3 name and the text
// fit the scan window's row.
const char* trouble_text(Trouble trouble) {
    switch (trouble) {
    case Trouble::none:
        return "";
    case Trouble::damaged:
        return "damaged: listed up to the damage";
    case Trouble::truncated:
        return "truncated: listed up to its end";
    case Trouble::encrypted:
        return "encrypted: listed as far as readable";
    case Trouble::multi_volume:
        return "one part of a multi-volume set";
    case Trouble::too_many:
        return "over 65536 members: 65536 listed";
    case Trouble::name_too_long:
        return "names over 1024 bytes: cut to 1024";
    case Trouble::stream_limit:
        return "over 64 MB to unpack: listed to there";
    case Trouble::nesting_limit:
        return "archives inside it left closed";
    case Trouble::unsafe_names:
        return "unsafe names (.., /, control) made safe";
    case Trouble::unreadable:
        return "read fault: listed up to there";
    case Trouble::unknown:
        return "not an archive that can be read";
    }
    return "";
}

bool archive_name(std::string_view dos_name) {
    const std::string_view ext = extension_of(dos_name);
    for (std::string_view known : EXTENSIONS)
        if (dos::host::same_dos_name(ext, known)) return true;
    return false;
}

void read_members_data(ByteSource& source, std::string_view dos_name,
                       std::span<const std::size_t> indexes, const MemberData& give) {
    if (indexes.empty()) return;
    const bool program = dos::host::same_dos_name(extension_of(dos_name), "EXE");
    if (!program)
        for (auto reader : {list_arj, list_arc, list_zoo}) {
            Listing listing;
            reader(source, listing);
            if (listing.recognised) return;
        }
    read_members_with_libarchive(source, program, indexes, give);
}

Listing list_archive(ByteSource& source, std::string_view dos_name) {
    Listing listing;
    const std::string_view ext = extension_of(dos_name);
    if (dos::host::same_dos_name(ext, "EXE")) {
        list_self_extracting(source, listing);
        return listing;
    }
    // Our own formats first: their first bytes are few and plain, and
    // libarchive would only bid on them in vain.
    for (auto reader : {list_arj, list_arc, list_zoo}) {
        reader(source, listing);
        if (listing.recognised) return listing;
        listing = Listing{};
    }
    list_with_libarchive(source, listing);
    // A .GZ may be any file compressed, not a tar; the other names promise
    // an archive.
    if (!listing.recognised && !dos::host::same_dos_name(ext, "GZ") &&
        !dos::host::same_dos_name(ext, "BZ2"))
        listing.note(Trouble::unknown);
    return listing;
}

}  // namespace talliver::archives
