#pragma once
// FIND-INV.TLV, the search index beside the pair: every file's names folded
// to upper case in one text, a table of trigrams pointing at the blocks of
// files whose names hold them, and what a find line needs beyond the file's
// record (the disk name, the directory's whole path, the long names and the
// whole sizes). docs/find-inv.md gives the format.
//
// It is written after each save of the pair (write_find_index_beside) and
// names the pair by its generation; a find reads it in place, without building
// the catalogue: the trigrams give the candidate blocks, and the files of
// those blocks are checked exactly with the one matcher (find_query.h).
// An index that is missing, not sound or of another generation is never
// used: --find then scans the loaded catalogue, and the next save writes a
// new one.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/dos_services.h"
#include "find/find_query.h"
#include "store/catalogue.h"
#include "store/inventory_commit.h"

namespace talliver {

inline constexpr const char* FIND_INV_NAME = "FIND-INV.TLV";

// The pair an index belongs to as the host knows its two files
// (FILE-INV.TLV, DISK-INV.TLV) once they stand: a find that sees them so
// need not read them to know they are the pair of the index's generation.
using PairIdentity = std::array<dos::FileIdentity, 2>;

// The file's bytes for the catalogue saved as the pair of generation; its
// files are numbered as the pair's file records, from 0.
std::vector<unsigned char> encode_find_index(const Inventory& inventory, std::uint64_t generation,
                                             const PairIdentity& pair = {});

// Written by every save once its commit is done (the pair of generation
// stands): into FIND-INV.NEW beside the pair, synced, then renamed over
// FIND-INV.TLV. A kill at any moment leaves the old index or the new one,
// and an old one names an old pair. A failure (a full disk) costs no save:
// the temporary goes and the stale index stands, never used, until a save
// can write it; nothing is shown.
void write_find_index_beside(const Inventory& inventory, const InventoryPaths& paths,
                             std::uint64_t generation);

// The same in two steps, for a save: everything but the header (which names
// the pair) is built from the catalogue while the pair and the files beside
// it are written, on a thread of its own where the process has more than
// one processor (else when it is written); write_beside then puts the file
// in place as write_find_index_beside does, once the commit is done. What
// lands on the disk, and when, is the same. A large catalogue's files are
// built in ranges, one a processor (up to eight), which this build and
// encode_find_index alike join into the same bytes as one range gives. The
// catalogue must not change while the build stands; its end waits for the
// threads.
class FindIndexBuild {
public:
    explicit FindIndexBuild(const Inventory& inventory);
    ~FindIndexBuild();
    FindIndexBuild(const FindIndexBuild&) = delete;
    FindIndexBuild& operator=(const FindIndexBuild&) = delete;
    // Once only.
    void write_beside(const InventoryPaths& paths, std::uint64_t generation);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Where the index of the pair of paths stands.
std::string find_index_path(const InventoryPaths& paths);

// For the fuzzer: rewrites the hashes of bytes that hold at least a header
// as the save would have written them, so that any bytes reach the checks
// behind the hashes. Sections that do not fit are left as they are.
void reseal_find_index(std::vector<unsigned char>& bytes);

// One index, read in place from its bytes (which must outlive it).
class FindIndex {
public:
    // False when the bytes are not a sound index: nothing of it may be used
    // then. Whose pair it is, is the caller's to check (generation, pair).
    bool open(std::span<const unsigned char> bytes);
    std::uint64_t generation() const;
    PairIdentity pair() const;
    std::uint32_t files() const { return files_; }

    // A hit: the file's place in the pair and what its line needs.
    struct Hit {
        std::uint32_t file;
        std::string_view disk_name;      // 11 characters, blank-padded
        std::string_view dos_directory;  // "\" or "\GAMES\DOOM\", the whole path
        std::string_view long_name;      // empty: none
        bool has_whole_size;
        std::uint64_t whole_size;  // when has_whole_size
    };
    // Calls hit for each file that answers query, in the pair's order, until
    // it returns false; disk_pattern as FindScope's. The number handed over,
    // or nothing (and no call) when a block it must look into is damaged.
    std::optional<std::size_t> search(const FindQuery& query, const char* disk_pattern,
                                      const std::function<bool(const Hit&)>& hit) const;
    // The same a block of the index at a time, with the hits' places in the
    // pair only, for a caller that keeps its own records of the files (or
    // only counts them): files holds one block's hits in order, valid during
    // the call, which returns false to stop.
    std::optional<std::size_t> search_blocks(
        const FindQuery& query, const char* disk_pattern,
        const std::function<bool(std::span<const std::uint32_t> files)>& hits) const;

private:
    struct Directory;
    Directory directory(std::uint32_t index) const;
    std::uint32_t directory_of(std::uint32_t file) const;
    std::string_view text_of(std::uint32_t file) const;
    std::string_view long_name_of(std::uint32_t file) const;
    Hit hit_of(std::uint32_t file, std::uint32_t directory) const;
    bool check_block(std::size_t block) const;
    std::size_t block_room() const;  // the most files a block holds
    // The one search behind both: sink.take(file, directory) for each hit,
    // sink.block_done() after each block looked into; either false stops it.
    template <class Sink>
    std::optional<std::size_t> search_with(const FindQuery& query, const char* disk_pattern,
                                           Sink& sink) const;

    std::span<const unsigned char> bytes_;
    std::uint32_t directories_ = 0;
    std::uint32_t files_ = 0;
    std::uint32_t block_files_ = 0;
    std::uint32_t buckets_ = 0;
    std::uint32_t big_sizes_ = 0;
    std::size_t bitmap_bytes_ = 0;
    const unsigned char* directory_table_ = nullptr;
    const unsigned char* file_table_ = nullptr;
    const unsigned char* big_size_table_ = nullptr;
    const unsigned char* trigram_table_ = nullptr;
    const unsigned char* block_hash_table_ = nullptr;
    std::size_t blocks_ = 0;
    mutable std::vector<unsigned char> checked_;  // per block: 0 not yet, 1 sound, 2 damaged
    std::string_view text_;
    std::string_view strings_;
};

}  // namespace talliver
