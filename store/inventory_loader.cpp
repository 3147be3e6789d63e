#include "store/inventory_loader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "store/inventory_records.h"
#include "store/packed_text.h"
#include "store/pair_generation.h"
#include "store/stored_integers.h"

namespace talliver {

namespace {

constexpr std::size_t BLOCK_BYTES = 1 << 16;

// Reads whole records in blocks: a million records must cost neither a
// million calls nor the whole file in memory at once. The count comes from
// the length, so a partial record at the end is never read.
class RecordReader {
public:
    // The block is rounded down to whole records, so none straddles two blocks: 65536 / 124 gives
    // 528 records, a block of 65472 bytes. records_ copies remaining_, which must therefore stay
    // declared before it.
    RecordReader(ByteSource& source, std::size_t record_size, void (*block_read)())
        : source_(source), record_size_(record_size), block_read_(block_read),
          remaining_(std::max(0L, source.length()) / static_cast<long>(record_size)),
          records_(remaining_), block_((BLOCK_BYTES / record_size) * record_size) {}

    long records() const { return records_; }
    // The next record, null at the end or on a failure (see error()).
    const unsigned char* next() {
        if (pos_ == filled_ && !refill()) return nullptr;
        const unsigned char* record = block_.data() + pos_;
        pos_ += record_size_;
        return record;
    }
    // How many records after the one next() gave last are in memory already.
    std::size_t left_in_block() const { return (filled_ - pos_) / record_size_; }
    int error() const { return error_; }
    // Reads what is left, so that the hash covers every whole record even
    // when the build stopped taking them early.
    void drain() {
        while (refill()) {}
    }
    const ByteHasher& hasher() const { return hasher_; }

private:
    bool refill() {
        if (remaining_ <= 0) return false;
        const std::size_t want =
            std::min(block_.size(), static_cast<std::size_t>(remaining_) * record_size_);
        std::size_t got = 0;
        while (got < want) {
            long n = source_.read(block_.data() + got, want - got);
            if (n < 0) {
                error_ = source_.error() ? source_.error() : dos::ERR_INVALID;
                return false;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        // A file that shrank while it was read ends at its last whole record.
        const std::size_t records = got / record_size_;
        remaining_ = got < want ? 0 : remaining_ - static_cast<long>(records);
        if (records == 0) return false;
        pos_ = 0;
        filled_ = records * record_size_;
        hasher_.add(block_.data(), filled_);
        if (block_read_) block_read_();
        return true;
    }

    ByteSource& source_;
    std::size_t record_size_;
    void (*block_read_)();
    long remaining_;
    long records_;  // as the length gave them at the start
    std::vector<unsigned char> block_;
    std::size_t pos_ = 0;
    std::size_t filled_ = 0;
    int error_ = 0;
    ByteHasher hasher_;
};

// How many records from record on, of those in memory (it and the count
// after it), belong to directory number.
std::size_t run_of(const unsigned char* record, std::size_t in_memory, std::uint16_t number) {
    std::size_t run = 0;
    while (run < in_memory &&
           get16(record + run * sizeof(FileInvRecord) + offsetof(FileInvRecord, number)) == number)
        ++run;
    return run;
}

// Memory counted ahead for a run of records is given back whatever way the
// build ends.
struct Settle {
    Inventory& inventory;
    ~Settle() { settle_file_memory(inventory); }
};

}  // namespace

long MemorySource::read(void* buffer, std::size_t count) {
    // pos_ never passes the size, so the subtraction cannot wrap; once all bytes are taken n is 0,
    // which tells the reader of the end.
    const std::size_t n = std::min(count, bytes_.size() - pos_);
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
}

BuildEnd build_catalogue(Inventory& inventory, ByteSource& disk_inv, ByteSource& file_inv,
                         int& read_error, const LoadWatch& watch) {
    LoadFigures figures;
    return build_catalogue(inventory, disk_inv, file_inv, read_error, watch, figures);
}

BuildEnd build_catalogue(Inventory& inventory, ByteSource& disk_inv, ByteSource& file_inv,
                         int& read_error, const LoadWatch& watch, LoadFigures& figures) {
    RecordReader disks(disk_inv, sizeof(DiskInvRecord), watch.block_read);
    RecordReader files(file_inv, sizeof(FileInvRecord), watch.block_read);
    figures = LoadFigures{};
    figures.file_records = files.records();
    const unsigned char* pending = files.next();
    FileEntry file_template{};
    DiskInvRecord disk_record;
    const Settle settle{inventory};
    while (const unsigned char* disk_bytes = disks.next()) {
        if (watch.before_directory && !watch.before_directory()) return BuildEnd::out_of_memory;
        DiskEntry* entry = inventory.make_disk_entry();
        if (!entry) {
            if (watch.out_of_memory) watch.out_of_memory();
            return BuildEnd::out_of_memory;
        }
        std::memcpy(&disk_record, disk_bytes, sizeof disk_record);
        decode_disk_record(disk_record, *entry);
        append_disk_entry(inventory, entry);
        ++figures.directories;
        // The field holds 16 bits: a catalogue of more directories wraps.
        if (entry->number != static_cast<std::uint16_t>(figures.directories))
            ++figures.directories_misnumbered;
        std::size_t attached = 0;
        // A saved directory's files come in its list's order, which is name
        // order: each goes at the end, as insert_file would put it, without
        // its search. A name that does not sort after the last (a pair made
        // by hand, equal names) and all after it take insert_file's way.
        FileEntry* tail = nullptr;
        NameOrderKey tail_key;
        bool in_order = true;
        // The directory's records in memory have their memory counted at once;
        // records of the next block, in their turn.
        // Where the memory is not there for the whole run, each of its records
        // asks in its turn, so the build stops exactly where it always has.
        std::size_t prepaid = 0;
        std::size_t unpaid = 0;
        while (pending) {
            // Read where the block holds it: a copy first would make each
            // read of a field wait for the copy's stores. Every field is
            // bytes, so the record may stand anywhere.
            const auto& file_record = *reinterpret_cast<const FileInvRecord*>(pending);
            if (file_record_number(file_record) != entry->number) break;
            if (prepaid == 0 && unpaid == 0) {
                const std::size_t run = run_of(pending, files.left_in_block() + 1, entry->number);
                (prepay_file_memory(inventory, run) ? prepaid : unpaid) = run;
            }
            --(prepaid ? prepaid : unpaid);
            const NameOrderKey key = name_order_key(file_record.file_name);
            if (in_order && tail && !(tail_key < key)) in_order = false;
            FileEntry* taken;
            if (in_order) {
                taken = append_file(inventory, entry, tail);
                if (taken) decode_file_record(file_record, *taken);
                tail_key = key;
            } else {
                decode_file_record(file_record, file_template);
                file_template.disk = entry;
                taken = insert_file(inventory, file_template, /*first=*/attached == 0, entry);
            }
            if (!taken) {
                if (watch.out_of_memory) watch.out_of_memory();
                return BuildEnd::out_of_memory;
            }
            ++attached;
            pending = files.next();
        }
        figures.files_attached += static_cast<long>(attached);
        if (entry->file_count != stored_file_count(attached)) ++figures.counts_disagreeing;
        if (watch.progress) watch.progress->finish(entry, attached);
        if (files.error()) {
            read_error = files.error();
            return BuildEnd::file_read_failed;
        }
    }
    if (disks.error()) {
        read_error = disks.error();
        return BuildEnd::disk_read_failed;
    }
    files.drain();
    if (files.error()) {
        read_error = files.error();
        return BuildEnd::file_read_failed;
    }
    figures.generation = pair_generation(files.hasher(), disks.hasher());
    return BuildEnd::built;
}

}  // namespace talliver
