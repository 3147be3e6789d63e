#include "find/find_query.h"

#include <algorithm>
#include <cstring>

#include "console/ascii_case.h"
#include "format/line_format.h"

namespace talliver {

namespace {

constexpr int BASE_WIDTH = 8;
constexpr int EXTENSION_WIDTH = 3;
constexpr int FULL_STOP_AT = 8;

// One part of a pattern (the base name or the extension) into width places:
// "*" fills the rest with "?", as the One File Only field does when it is
// typed. False when the part holds more than width places.
bool form_part(std::string_view part, char* places, int width) {
    int at = 0;
    for (const char c : part) {
        if (c == '*') {
            while (at < width) places[at++] = '?';
            return true;
        }
        if (at == width) return false;
        places[at++] = ascii_upper(c);
    }
    while (at < width) places[at++] = ' ';
    return true;
}

// The 12-character field form of a DOS name ("README.TXT" as
// "README  .TXT"), folded.
void field_form(std::string_view dos_name, char form[12]) {
    const std::size_t dot = dos_name.find('.');
    const std::string_view base = dos_name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : dos_name.substr(dot + 1);
    std::memset(form, ' ', 12);
    for (std::size_t i = 0; i < base.size() && i < BASE_WIDTH; ++i) form[i] = ascii_upper(base[i]);
    for (std::size_t i = 0; i < extension.size() && i < EXTENSION_WIDTH; ++i)
        form[FULL_STOP_AT + 1 + i] = ascii_upper(extension[i]);
}

bool pattern_matches(const FindQuery& query, std::string_view dos_name) {
    if (!query.pattern_usable) return false;
    char form[12];
    field_form(dos_name, form);
    for (int i = 0; i < 12; ++i) {
        if (i == FULL_STOP_AT) continue;
        if (query.pattern[i] != '?' && query.pattern[i] != form[i]) return false;
    }
    return true;
}

}  // namespace

FindQuery make_find_query(std::string_view text) {
    FindQuery query;
    if (text.empty()) return query;
    if (text.find('\\') != std::string_view::npos) {
        query.kind = FindKind::path;
    } else if (text.find_first_of("*?") != std::string_view::npos) {
        query.kind = FindKind::pattern;
        const std::size_t dot = text.find('.');
        const std::string_view base = text.substr(0, dot);
        const std::string_view extension =
            dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
        query.pattern.fill(' ');
        query.pattern[FULL_STOP_AT] = '.';
        query.pattern_usable =
            form_part(base, query.pattern.data(), BASE_WIDTH) &&
            form_part(extension, query.pattern.data() + FULL_STOP_AT + 1, EXTENSION_WIDTH);
        query.pattern[12] = '\0';
        return query;
    } else {
        query.kind = FindKind::piece;
    }
    query.folded.resize(text.size());
    std::transform(text.begin(), text.end(), query.folded.begin(),
                   [](char c) { return ascii_upper(c); });
    return query;
}

bool contains_folded(std::string_view haystack, std::string_view folded_needle) {
    if (folded_needle.size() > haystack.size()) return false;
    const std::size_t last = haystack.size() - folded_needle.size();
    for (std::size_t at = 0; at <= last; ++at) {
        std::size_t i = 0;
        while (i < folded_needle.size() && ascii_upper(haystack[at + i]) == folded_needle[i]) ++i;
        if (i == folded_needle.size()) return true;
    }
    return false;
}

bool find_matches(const FindQuery& query, const FindNames& names) {
    switch (query.kind) {
    case FindKind::nothing:
        return false;
    case FindKind::piece:
        return contains_folded(names.dos_name, query.folded) ||
               (!names.long_name.empty() && contains_folded(names.long_name, query.folded));
    case FindKind::pattern:
        return pattern_matches(query, names.dos_name);
    case FindKind::path: {
        // A piece may span the directory and the name ("GAMES\DOOM"): the
        // whole path is searched at once.
        char path[DOS_PATH_MAX + 1];
        const std::size_t directory = std::min<std::size_t>(names.dos_directory.size(), 1 + 63 + 1);
        const std::size_t name = std::min<std::size_t>(names.dos_name.size(), DOS_NAME_MAX);
        std::memcpy(path, names.dos_directory.data(), directory);
        std::memcpy(path + directory, names.dos_name.data(), name);
        return contains_folded(std::string_view(path, directory + name), query.folded);
    }
    }
    return false;
}

bool find_matches(const FindQuery& query, const FileEntry& file) {
    char name[DOS_NAME_MAX];
    char directory[DOS_PATH_MAX];
    const char* name_end = put_dos_name(name, file.file_name);
    const char* directory_end = put_dos_directory(directory, file.disk->subdir);
    return find_matches(
        query, {std::string_view(name, static_cast<std::size_t>(name_end - name)),
                std::string_view(directory, static_cast<std::size_t>(directory_end - directory)),
                {}});
}

}  // namespace talliver
