#include "store/inventory_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "store/further_files.h"
#include "store/inventory_records.h"
#include "store/pair_generation.h"

namespace talliver {

namespace {

constexpr std::size_t BLOCK_BYTES = 1 << 16;

class BlockWriter {
public:
    BlockWriter(dos::File& file, void (*block_written)())
        : file_(file), block_written_(block_written), block_(new unsigned char[BLOCK_BYTES]) {}

    bool put(const void* record, std::size_t size) {
        if (filled_ + size > BLOCK_BYTES && !flush()) return false;
        std::memcpy(block_.get() + filled_, record, size);
        filled_ += size;
        return true;
    }
    bool flush() {
        if (filled_ == 0) return true;
        if (!file_.write(block_.get(), filled_)) return false;
        hasher_.add(block_.get(), filled_);
        written_ += filled_;
        filled_ = 0;
        if (block_written_) block_written_();
        return true;
    }
    std::uint64_t written() const { return written_; }
    const ByteHasher& hasher() const { return hasher_; }

private:
    dos::File& file_;
    void (*block_written_)();
    std::unique_ptr<unsigned char[]> block_;
    std::size_t filled_ = 0;
    std::uint64_t written_ = 0;
    ByteHasher hasher_;
};

// Falls back to ERR_INVALID so that a failed call is not reported with error 0.
int error_of(const dos::File& file) {
    return file.error() ? file.error() : dos::ERR_INVALID;
}

}  // namespace

StoreFailure write_temporaries(Inventory& inventory, dos::File& file_inv, dos::File& disk_inv,
                               std::uint64_t& file_length, std::uint64_t& disk_length,
                               void (*block_written)()) {
    std::uint64_t generation = 0;
    return write_temporaries(inventory, file_inv, disk_inv, file_length, disk_length, generation,
                             block_written);
}

StoreFailure write_temporaries(Inventory& inventory, dos::File& file_inv, dos::File& disk_inv,
                               std::uint64_t& file_length, std::uint64_t& disk_length,
                               std::uint64_t& generation, void (*block_written)()) {
    // A failure names the file being written, which is not the catalogue.
    static constexpr const char* FILE_NAME = "FILE-INV.NEW";
    static constexpr const char* DISK_NAME = "DISK-INV.NEW";
    BlockWriter files(file_inv, block_written);
    BlockWriter disks(disk_inv, block_written);
    // One buffer of each kind, zeroed once and reused, as the files have
    // always been written: bytes after a terminator may hold remnants.
    DiskInvRecord disk_record{};
    FileInvRecord file_record{};
    // The records are numbered as they are written, as renumber numbers
    // them: a pass of its own would wait on memory once more for every file.
    std::uint16_t number = 1;
    for (DiskEntry* entry = inventory.first_disk; entry; entry = entry->next, ++number) {
        entry->number = number;
        // The files first: the directory's record carries their count, and
        // the two go to files of their own, so one pass over the files
        // serves both.
        std::size_t count = 0;
        for (FileEntry* file = entry->files; file; file = file->next, ++count) {
            file->number = number;
            encode_file_record(*file, file_record);
            if (!files.put(&file_record, sizeof file_record))
                return {FILE_NAME, error_of(file_inv)};
        }
        encode_disk_record(*entry, disk_record);
        // The count of the files this directory has: a count a damaged pair
        // stored would announce the damage again at every load.
        const auto stored = static_cast<std::uint16_t>(stored_file_count(count));
        disk_record.file_count[0] = static_cast<unsigned char>(stored & 0xFF);
        disk_record.file_count[1] = static_cast<unsigned char>(stored >> 8);
        if (!disks.put(&disk_record, sizeof disk_record)) return {DISK_NAME, error_of(disk_inv)};
    }
    if (!files.flush()) return {FILE_NAME, error_of(file_inv)};
    if (!disks.flush()) return {DISK_NAME, error_of(disk_inv)};
    save_step(SaveStep::records_written);
    if (!file_inv.sync()) return {FILE_NAME, error_of(file_inv)};
    if (!disk_inv.sync()) return {DISK_NAME, error_of(disk_inv)};
    if (int error = file_inv.close()) return {FILE_NAME, error};
    if (int error = disk_inv.close()) return {DISK_NAME, error};
    save_step(SaveStep::temporaries_closed);
    file_length = files.written();
    disk_length = disks.written();
    generation = pair_generation(files.hasher(), disks.hasher());
    return {};
}

StoreFailure save_aside(Inventory& inventory, const InventoryPaths& paths, AsidePair& aside) {
    constexpr int MOST = 999;
    // Beside FILE-INV.TLV, as the user's path names it.
    const std::string dir(
        paths.file_inv.substr(0, paths.file_inv.size() - name_of(paths.file_inv).size()));
    for (int number = 1; number <= MOST; ++number) {
        char ext[5];
        std::snprintf(ext, sizeof ext, ".%03d", number);
        const std::string file_inv = dir + "FILE-INV" + ext;
        const std::string disk_inv = dir + "DISK-INV" + ext;
        if (dos::file_exists(file_inv) || dos::file_exists(disk_inv)) continue;
        dos::File files;
        dos::File disks;
        aside = {file_inv.substr(dir.size()), disk_inv.substr(dir.size())};
        if (const int error = open_temporary(files, file_inv)) return {"FILE-INV.001", error};
        if (const int error = open_temporary(disks, disk_inv)) {
            files.close();
            dos::remove_file(file_inv);
            return {"DISK-INV.001", error};
        }
        std::uint64_t file_length = 0;
        std::uint64_t disk_length = 0;
        std::uint64_t generation = 0;
        StoreFailure failure =
            write_temporaries(inventory, files, disks, file_length, disk_length, generation);
        if (failure.file) {
            files.close();
            disks.close();
            dos::remove_file(file_inv);
            dos::remove_file(disk_inv);
            return failure;
        }
        // The files beside the pair go with it under the same number
        // (FULL-INV.001), so that the long names come back with it.
        for (const FurtherFile& further : further_files()) {
            if (!further.has_any(inventory)) continue;
            const std::string_view name(further.name);
            const std::string path = dir + std::string(name.substr(0, name.find('.'))) + ext;
            dos::File file;
            failure = {};
            if (const int error = open_temporary(file, path))
                failure = {further.name, error};
            else
                failure = further.write(inventory, generation, file);
            if (failure.file) {
                // Nothing half-done: the pair goes with it.
                file.close();
                dos::remove_file(path);
                dos::remove_file(file_inv);
                dos::remove_file(disk_inv);
                return failure;
            }
        }
        return {};
    }
    return {"FILE-INV.999", dos::ERR_FILE_EXISTS};
}

}  // namespace talliver
