#include "find/find_query.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/ascii_case.h"
#include "format/line_format.h"
#include "store/beyond_records.h"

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

// A piece of a path may span the directory and the name ("GAMES\\DOOM"):
// it is looked for in the two joined.
bool path_matches(std::string_view folded, std::string_view directory, std::string_view name) {
    char joined[512];
    if (directory.size() + name.size() <= sizeof joined) {
        std::memcpy(joined, directory.data(), directory.size());
        std::memcpy(joined + directory.size(), name.data(), name.size());
        return contains_folded(std::string_view(joined, directory.size() + name.size()), folded);
    }
    std::string path;
    path.reserve(directory.size() + name.size());
    path.append(directory);
    path.append(name);
    return contains_folded(path, folded);
}

std::string_view span_of(const char* begin, const char* end) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

std::string dos_directory_text(std::string_view path) {
    std::string text(path.size() + 2, '\0');
    text.resize(static_cast<std::size_t>(put_dos_directory(text.data(), path) - text.data()));
    return text;
}

}  // namespace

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

PatternCheck::PatternCheck(const FindQuery& query) : query_(query) {
    for (int i = 0; i < BASE_WIDTH; ++i) {
        const char c = query.pattern[static_cast<std::size_t>(i)];
        base_[i] = c;
        base_care_ |= c != '?' ? 1u << i : 0;
        base_blank_ |= c == ' ' ? 1u << i : 0;
    }
    for (int i = 0; i < EXTENSION_WIDTH; ++i) {
        const char c = query.pattern[static_cast<std::size_t>(FULL_STOP_AT + 1 + i)];
        extension_[i] = c;
        extension_care_ |= c != '?' ? 1u << i : 0;
        extension_blank_ |= c == ' ' ? 1u << i : 0;
    }
}

bool PatternCheck::matches(std::string_view text, std::size_t readable) const {
    if (!query_.pattern_usable) return false;
#if defined(__SSE2__)
    // Two reads of 16 bytes: the name from its start, and from after its
    // full stop (at most 13 bytes in).
    if (readable >= 32) {
        const auto folded = [](const char* at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('a' - 1)),
                                                _mm_cmplt_epi8(bytes, _mm_set1_epi8('z' + 1)));
            return _mm_sub_epi8(bytes, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
        };
        const auto same = [](__m128i a, const char* b) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)))));
        };
        const __m128i name = folded(text.data());
        const unsigned ends =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(name, _mm_setzero_si128())));
        const std::size_t length = ends ? static_cast<std::size_t>(__builtin_ctz(ends)) : 16;
        if (length < 13 && length < text.size()) {
            const unsigned in_name = (1u << length) - 1;
            const unsigned stops =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(name, _mm_set1_epi8('.')))) &
                in_name;
            const std::size_t stop =
                stops ? static_cast<std::size_t>(__builtin_ctz(stops)) : length;
            // A place of the base holds the name's byte before the full
            // stop (up to 8), a blank after; so for the extension's 3.
            const unsigned in_base = (1u << std::min<std::size_t>(stop, BASE_WIDTH)) - 1;
            const unsigned base_ok = (same(name, base_) & in_base) | (base_blank_ & ~in_base);
            const std::size_t extension_length =
                stop < length ? std::min<std::size_t>(length - stop - 1, EXTENSION_WIDTH) : 0;
            const unsigned in_extension = (1u << extension_length) - 1;
            const unsigned extension_ok =
                (same(folded(text.data() + stop + 1), extension_) & in_extension) |
                (extension_blank_ & ~in_extension);
            return (base_care_ & ~base_ok) == 0 && (extension_care_ & ~extension_ok) == 0;
        }
    }
#endif
    return pattern_matches(query_, text.substr(0, text.find('\0')));
}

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

void mark_runs(std::string_view text, std::string_view run, std::vector<std::uint64_t>& marks) {
    const char* const data = text.data();
    const std::size_t size = text.size();
    const std::size_t length = run.size();
    marks.assign(size / 64 + 2, 0);
    if (length == 0 || length > size) return;
    const auto mark = [&](std::size_t place) {
        marks[place / 64] |= std::uint64_t{1} << (place % 64);
    };
    std::size_t at = 0;
#if defined(__SSE2__)
    // Sixteen places at a time: those holding the run's first and last
    // bytes where they stand are compared whole. Steps of sixteen from 0
    // keep each step's sixteen bits within one word of marks.
    const __m128i first = _mm_set1_epi8(run.front());
    const __m128i last = _mm_set1_epi8(run.back());
    for (; at + length - 1 + 16 <= size; at += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i tails =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + length - 1));
        auto places = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        if (length > 2) {
            for (unsigned left = places; left != 0; left &= left - 1) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctz(left));
                if (std::memcmp(data + at + bit + 1, run.data() + 1, length - 2) != 0)
                    places &= ~(1u << bit);
            }
        }
        marks[at / 64] |= std::uint64_t{places} << (at % 64);
    }
#endif
    for (; at + length <= size; ++at)
        if (std::memcmp(data + at, run.data(), length) == 0) mark(at);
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
    case FindKind::path:
        return path_matches(query.folded, names.dos_directory, names.dos_name) ||
               (!names.long_directory.empty() &&
                path_matches(query.folded, names.long_directory,
                             names.long_name.empty() ? names.dos_name : names.long_name)) ||
               (names.long_directory.empty() && !names.long_name.empty() &&
                path_matches(query.folded, names.dos_directory, names.long_name));
    }
    return false;
}

bool find_matches(const FindQuery& query, const FileEntry& file) {
    char name[DOS_NAME_MAX];
    char directory[DOS_PATH_MAX];
    const char* name_end = put_dos_name(name, file.file_name);
    const char* directory_end = put_dos_directory(
        directory, std::string_view(file.disk->subdir, ::strnlen(file.disk->subdir, 63)));
    return find_matches(query,
                        {span_of(name, name_end), span_of(directory, directory_end), {}, {}});
}

DirectoryNames::DirectoryNames(const Inventory& inventory, const DiskEntry& directory)
    : dos_directory_(dos_directory_text(whole_path(inventory, directory))) {
    const std::string_view long_path_text = long_path(inventory, directory);
    if (!long_path_text.empty()) long_directory_ = dos_directory_text(long_path_text);
}

FindNames DirectoryNames::of(const Inventory& inventory, const FileEntry& file) {
    return {span_of(name_, put_dos_name(name_, file.file_name)), dos_directory_,
            long_name(inventory, file), long_directory_};
}

bool find_matches(const FindQuery& query, const Inventory& inventory, const FileEntry& file) {
    DirectoryNames names(inventory, *file.disk);
    return find_matches(query, names.of(inventory, file));
}

}  // namespace talliver
