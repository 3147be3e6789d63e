#include "commands/find_command.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/diagnostics.h"
#include "commands/open_catalogue.h"
#include "console/entry_fields.h"
#include "find/find_index.h"
#include "find/find_line.h"
#include "find/find_scan.h"
#include "format/line_format.h"
#include "store/further_files.h"
#include "store/inventory_commit.h"
#include "store/inventory_records.h"
#include "store/pair_generation.h"

namespace talliver {

namespace {

// Lines gather here and go out in large writes: a million hits are a
// million lines.
class LineBuffer {
public:
    explicit LineBuffer(dos::File& out) : out_(out) { buffer_.resize(CAPACITY); }
    char* space() {
        if (used_ + FIND_LINE_MAX > buffer_.size()) flush();
        return buffer_.data() + used_;
    }
    void done(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    bool flush() {
        if (used_ > 0 && ok_) ok_ = out_.write(buffer_.data(), used_);
        used_ = 0;
        return ok_;
    }

private:
    static constexpr std::size_t CAPACITY = 1 << 16;
    dos::File& out_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// The search index beside the pair, and the pair's file records, as they
// stand; the index is used only when it is sound and of this very pair:
// the two files are those its save wrote (the host says so without reading
// them), or their bytes give its generation.
struct IndexedPair {
    dos::MappedFile index_bytes;
    dos::MappedFile file_inv;
    FindIndex index;
};

bool read_indexed_pair(const CatalogueFiles& files, IndexedPair& pair) {
    const InventoryPaths paths =
        inventory_paths(files.paths.file_inv_path, files.paths.disk_inv_path);
    const LoadSources sources = stored_pair_sources(paths);
    int error = 0;
    pair.index_bytes = dos::map_file(find_index_path(paths), error);
    if (error != dos::ERR_NONE || !pair.index.open(pair.index_bytes.bytes())) return false;
    pair.file_inv = dos::map_file(sources.file_inv, error);
    if (error != dos::ERR_NONE) return false;
    const std::span<const unsigned char> records = pair.file_inv.bytes();
    if (records.size() / sizeof(FileInvRecord) != pair.index.files()) return false;
    PairIdentity standing{};
    if (dos::identify_file(sources.file_inv, standing[0]) == dos::ERR_NONE &&
        dos::identify_file(sources.disk_inv, standing[1]) == dos::ERR_NONE &&
        standing[0].node != 0 && standing[1].node != 0 && standing == pair.index.pair())
        return true;
    // The generation over the whole records, as the save took it.
    const dos::MappedFile disk_inv = dos::map_file(sources.disk_inv, error);
    if (error != dos::ERR_NONE) return false;
    ByteHasher file_hash;
    ByteHasher disk_hash;
    file_hash.add(records.data(), pair.index.files() * sizeof(FileInvRecord));
    disk_hash.add(disk_inv.bytes().data(),
                  disk_inv.bytes().size() / sizeof(DiskInvRecord) * sizeof(DiskInvRecord));
    return pair_generation(file_hash, disk_hash) == pair.index.generation();
}

std::optional<std::size_t> find_by_index(const IndexedPair& pair, const FindQuery& query,
                                         const char* disk_pattern, bool count_only,
                                         LineBuffer& buffer) {
    if (count_only)
        return pair.index.search_blocks(query, disk_pattern,
                                        [](std::span<const std::uint32_t>) { return true; });
    const unsigned char* records = pair.file_inv.bytes().data();
    return pair.index.search(query, disk_pattern, [&](const FindIndex::Hit& hit) {
        FileInvRecord record;
        std::memcpy(&record, records + std::size_t{hit.file} * sizeof record, sizeof record);
        FileEntry file{};
        decode_file_record(record, file);
        const std::int64_t size =
            hit.has_whole_size ? static_cast<std::int64_t>(hit.whole_size) : file.size;
        buffer.done(put_find_line(buffer.space(), {hit.disk_name, hit.dos_directory, file.file_name,
                                                   size, file.date, file.time, hit.long_name}));
        return true;
    });
}

}  // namespace

int run_find(const CommandLine& line) {
    char disk_pattern[12] = {};
    if (!line.disk_pattern.empty() && !form_disk_pattern(line.disk_pattern, disk_pattern)) {
        tell("--disk %s: a disk name pattern holds 11 places (\"*\" fills the rest)",
             line.disk_pattern.c_str());
        return EXIT_REFUSED;
    }
    CatalogueFiles files;
    if (!locate_catalogue(line, files)) return EXIT_REFUSED;
    const FindQuery query = make_find_query(line.find_text);
    FindScope scope;
    if (!line.disk_pattern.empty()) scope.disk_pattern = disk_pattern;

    dos::File out = dos::open_standard_output(dos::OpenMode::write_binary);
    LineBuffer buffer(out);
    std::optional<std::size_t> found;
    IndexedPair pair;
    if (read_indexed_pair(files, pair))
        found = find_by_index(pair, query, scope.disk_pattern, line.count_only, buffer);
    std::size_t hits = found.value_or(0);
    if (!found) {
        // No index of this pair: the catalogue is loaded and walked.
        Inventory inventory;
        if (!load_catalogue(files, inventory, LoadFor::reading)) return EXIT_REFUSED;
        if (line.count_only)
            hits = scan_for_hits(inventory, query, scope,
                                 [](const FileEntry&, const DirectoryNames&) { return true; });
        else
            hits = scan_for_hits(inventory, query, scope,
                                 [&](const FileEntry& file, const DirectoryNames& names) {
                                     buffer.done(put_find_line(buffer.space(), inventory, file,
                                                               names.dos_directory()));
                                     return true;
                                 });
    }
    if (line.count_only) {
        char* end = put_unsigned(buffer.space(), hits, 0);
        *end++ = '\n';
        buffer.done(end);
    }
    const bool written = buffer.flush();
    if (!written || out.close() != 0) {
        tell("standard output: %s; the output is not complete",
             take_failure_reason(out.error()).c_str());
        return EXIT_REFUSED;
    }
    if (hits == 0) {
        tell("no file matches \"%s\"", line.find_text.c_str());
        return FIND_NONE;
    }
    return FIND_SOME;
}

}  // namespace talliver
