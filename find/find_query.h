#pragma once
// What a find text asks for, and whether one file answers it: a pure
// function of the text and the file's names, shared by the find screen,
// --find and the search index's exact check.
//
// The text is read in one of three ways:
//   - with a "\": a piece of the file's whole DOS path ("\GAMES\" finds every
//     file below a directory GAMES, "\README" every README at any depth);
//   - else with "*" or "?": a DOS pattern of the 8.3 name, formed as the One
//     File Only field forms one ("*.TXT", "LOGOLD~1.*"), any byte kept;
//   - else: a piece of the 8.3 name ("NAME.EXT", as DOS writes it) or of the
//     long name, anywhere in it.
// Letters match in either case ("a" to "z" are "A" to "Z"); every other
// byte, control bytes and blanks included, matches only itself. An empty
// text matches nothing.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/catalogue.h"

namespace talliver {

enum class FindKind { nothing, piece, path, pattern };

struct FindQuery {
    FindKind kind = FindKind::nothing;
    std::string folded;  // piece and path: the text folded to upper case
    // pattern: "NNNNNNNN.EEE", "?" for any byte; unusable when a part of the
    // text is longer than 8.3 allows (no name can match it then).
    std::array<char, 13> pattern{};
    bool pattern_usable = false;
};

FindQuery make_find_query(std::string_view text);

// The names of one file a query is checked against: the 8.3 name in its DOS
// form, the directory part of its DOS path ("\" or "\GAMES\DOOM\"), and,
// where the catalogue keeps them, the long name and the directory part of
// the path in long names ("\Quarterly Reports\1996\"); empty otherwise. A
// path piece is looked for in the DOS path and in the long one (the long
// name, or the 8.3 name where there is none, after the long directory).
struct FindNames {
    std::string_view dos_name;
    std::string_view dos_directory;
    std::string_view long_name;
    std::string_view long_directory;
};

bool find_matches(const FindQuery& query, const FindNames& names);

// Whether a DOS name ("README.TXT") answers a pattern query, as
// find_matches checks it: the index's search calls it straight on the folded
// names it holds.
bool pattern_matches(const FindQuery& query, std::string_view dos_name);

// pattern_matches made ready for one query, for a search that asks it of
// every name in the catalogue ("*", "*.*", "?"): each name is read 16 places
// at a time rather than a place at a time, with no branch on where its full
// stop and its end fall.
class PatternCheck {
public:
    explicit PatternCheck(const FindQuery& query);
    // pattern_matches(query, name) for the name that text holds up to its
    // first NUL, or whole when it holds none; readable bytes from text on
    // may be read (at least text.size()).
    bool matches(std::string_view text, std::size_t readable) const;

private:
    const FindQuery& query_;
    char base_[16] = {};       // the base's places, then blanks
    char extension_[16] = {};  // the extension's places, then blanks
    unsigned base_care_ = 0;   // per place: not "?"
    unsigned base_blank_ = 0;  // per place: a blank
    unsigned extension_care_ = 0;
    unsigned extension_blank_ = 0;
};

// The same for a file of the catalogue, with what the catalogue keeps
// beyond its record (store/beyond_records.h).
bool find_matches(const FindQuery& query, const Inventory& inventory, const FileEntry& file);

// The names of the files of one directory: the directory's parts made once,
// then each file's.
class DirectoryNames {
public:
    DirectoryNames(const Inventory& inventory, const DiskEntry& directory);
    // Valid until the next call.
    FindNames of(const Inventory& inventory, const FileEntry& file);
    std::string_view dos_directory() const { return dos_directory_; }

private:
    std::string dos_directory_;
    std::string long_directory_;
    char name_[12];
};

// The same for the record alone: its 8.3 name and its subdirectory field.
bool find_matches(const FindQuery& query, const FileEntry& file);

// Every place of text where run starts (memmem's finds from each place on)
// as a bit of marks: place p is bit p % 64 of marks[p / 64]; marks is
// resized to hold every place and a word after them. The index's search marks a piece this way
// through the names of a block, some 50 kB, sixteen places at a time, then
// asks of each file whether its names hold a mark: a letter that half the
// names hold is found some 500,000 times, and searching from each hit for
// the next, then for the file it lies in, cost more than a frame. A run of
// no bytes marks nothing.
void mark_runs(std::string_view text, std::string_view run, std::vector<std::uint64_t>& marks);

// Whether a place from begin up to (not including) end of mark_runs' marks
// is marked. A range of up to 64 places (an 8.3 name) is read from two
// words without a branch on what they hold: half the names hold a letter,
// and a branch on each would be guessed wrong every other name.
inline bool any_marked(std::span<const std::uint64_t> marks, std::size_t begin, std::size_t end) {
    const std::size_t places = end - begin;
    if (end <= begin) return false;
    const std::size_t word = begin / 64;
    const unsigned shift = static_cast<unsigned>(begin % 64);
    if (places <= 64) {
        const std::uint64_t from_here = marks[word] >> shift | (marks[word + 1] << 1)
                                                                   << (63 - shift);
        const std::uint64_t wanted =
            places == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << places) - 1;
        return (from_here & wanted) != 0;
    }
    return any_marked(marks, begin, begin + 64) || any_marked(marks, begin + 64, end);
}

// Case-folded search of needle in haystack ("a" to "z" as "A" to "Z");
// needle already folded.
bool contains_folded(std::string_view haystack, std::string_view folded_needle);

}  // namespace talliver
