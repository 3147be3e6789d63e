// Implements find_first and find_next of console/dos_services.h: the
// directory search over any volume. The pattern and the attribute mask are
// applied here, so every kind of drive searches alike.
#include <algorithm>
#include <cstring>
#include <vector>

#include "console/dos_services.h"
#include "platform/dos/dos_paths.h"
#include "platform/dos/short_names.h"

namespace talliver::dos {

struct SearchState {
    // A volume may write its listing over the entries an earlier search
    // gave (see spare_entries).
    std::vector<host::DirEntry> entries;
    std::size_t next = 0;
    host::FcbName pattern{};
    // "*.*" and the like: every name matches, and none need be put in the
    // pattern's form (a scan's every search, over every file of the disk).
    bool any_name = false;
    unsigned mask = 0;
};

namespace {

// The entries of the last search that gave all it had, handed to the next
// search of the thread: a volume that writes its listing over them (a CD's,
// a hundred thousand files one directory after another) keeps their long
// names' room instead of allocating it for each file again. Entries past
// SPARE_MOST are not kept.
constexpr std::size_t SPARE_MOST = 4096;
std::vector<host::DirEntry>& spare_entries() {
    thread_local std::vector<host::DirEntry> spare;
    return spare;
}

// As DOS matches the mask: an entry with the hidden, system or directory bit
// is given only when the mask has that bit too; read-only and archive never
// keep an entry out.
bool mask_admits(std::uint8_t attribute, unsigned mask) {
    if (mask == ATTR_VOLUME) return (attribute & ATTR_VOLUME) != 0;
    if ((attribute & ATTR_VOLUME) && !(mask & ATTR_VOLUME)) return false;
    return (attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~mask) == 0;
}

host::DirEntry label_entry(const char raw[11]) {
    host::DirEntry e;
    e.attribute = ATTR_VOLUME;
    std::string base(raw, 8), ext(raw + 8, 3);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    std::string name = ext.empty() ? base : base + "." + ext;
    std::memcpy(e.name, name.data(), std::min<std::size_t>(name.size(), 12));
    return e;
}

int advance(FindData& found) {
    SearchState& s = *found.search;
    while (s.next < s.entries.size()) {
        // Each entry is given once: its long name trades places with the
        // last one given, neither copied nor freed, so that both rooms serve
        // again.
        host::DirEntry& e = s.entries[s.next++];
        if (!mask_admits(e.attribute, s.mask)) continue;
        if (!s.any_name && !host::fcb_matches(s.pattern, host::fcb_form(e.name))) continue;
        found.attribute = e.attribute;
        found.time = e.time;
        found.date = e.date;
        found.size = e.size;
        std::memcpy(found.name, e.name, sizeof found.name);
        found.whole_size = e.whole_size;
        found.long_name.swap(e.long_name);
        found.boundary = e.boundary;
        return ERR_NONE;
    }
    // Nothing more to give: the listing serves the next search.
    if (s.entries.size() <= SPARE_MOST) spare_entries() = std::move(s.entries);
    s.entries = {};
    return ERR_NO_MORE_FILES;
}

}  // namespace

int find_first(std::string_view pattern, unsigned attribute_mask, FindData& found) {
    found.search.reset();
    host::DosPath path;
    if (const int e = host::parse_dos_path(pattern, path)) return e;
    const std::string leaf = host::leaf_of(path);
    const host::DosDir dir = host::parent_of(path);
    std::shared_ptr<host::Volume> volume;
    if (const int e = host::volume_for(path, volume)) return e;

    auto state = std::make_shared<SearchState>();
    state->mask = attribute_mask;
    state->pattern = host::fcb_form(leaf);
    state->any_name =
        std::all_of(state->pattern.begin(), state->pattern.end(), [](char c) { return c == '?'; });
    if (attribute_mask != ATTR_VOLUME) {
        state->entries = std::move(spare_entries());
        spare_entries().clear();
        if (const int e = volume->list(dir, state->entries)) return e;
    } else if (const int e = volume->check_directory(dir)) {
        return e;
    }
    if ((attribute_mask & ATTR_VOLUME) && dir.empty()) {
        char raw[11];
        if (volume->read_label(raw) == ERR_NONE)
            state->entries.insert(state->entries.begin(), label_entry(raw));
    }
    if (leaf.empty()) return ERR_NO_MORE_FILES;
    found.search = std::move(state);
    return advance(found);
}

int find_next(FindData& found) {
    if (!found.search) return ERR_NO_MORE_FILES;
    return advance(found);
}

}  // namespace talliver::dos
