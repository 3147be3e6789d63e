#pragma once
// The heart of the load: reads directory and file records from two byte
// sources and ties each file record to its directory by order and number.
// Kept apart from the files and the screens so that a fuzzer or a benchmark
// can feed it bytes; the load dialogue guards memory and keeps the screen
// alive through a LoadWatch.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/dos_services.h"
#include "store/catalogue.h"

namespace talliver {

// Bytes from the start of a stored file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual long length() = 0;
    // Bytes read, 0 at the end, -1 on failure (error() then tells why).
    virtual long read(void* buffer, std::size_t count) = 0;
    virtual int error() const = 0;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(dos::File& file) : file_(file) {}
    long length() override { return file_.length(); }
    long read(void* buffer, std::size_t count) override { return file_.read(buffer, count); }
    int error() const override { return file_.error(); }

private:
    dos::File& file_;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const unsigned char> bytes) : bytes_(bytes) {}
    long length() override { return static_cast<long>(bytes_.size()); }
    long read(void* buffer, std::size_t count) override;
    int error() const override { return 0; }

private:
    std::span<const unsigned char> bytes_;
    std::size_t pos_ = 0;
};

enum class BuildEnd { built, out_of_memory, disk_read_failed, file_read_failed };

// How far the build has come, for a reader of the new catalogue on a second
// thread (the files beside the pair, taken up while the records are built):
// every directory up to finished() has all its files and is not changed
// again by the build, nor is the list up to it. ended() is set when no more
// directories will finish. The reader waits for either with wait(seen),
// woken a batch of records at a time: a wake for each directory would cost
// the build a call into the kernel each.
class BuildProgress {
public:
    // The build's side: directory finished, with its files.
    void finish(const DiskEntry* directory, std::size_t files) {
        finished_.store(directory, std::memory_order_release);
        unsignalled_ += 1 + files;
        if (unsignalled_ >= WAKE_RECORDS) signal();
    }
    void end() {
        ended_.store(true, std::memory_order_release);
        signal();
    }
    // The reader's side: a mark of what it has seen, taken before it looks,
    // then ended() before finished(), so that an end seen comes with the
    // last directory.
    std::uint64_t mark() const { return changes_.load(std::memory_order_acquire); }
    bool ended() const { return ended_.load(std::memory_order_acquire); }
    const DiskEntry* finished() const { return finished_.load(std::memory_order_acquire); }
    // Returns once anything changed since mark was taken.
    void wait(std::uint64_t seen) const { changes_.wait(seen, std::memory_order_acquire); }

private:
    static constexpr std::size_t WAKE_RECORDS = 16384;
    void signal() {
        unsignalled_ = 0;
        changes_.fetch_add(1, std::memory_order_release);
        changes_.notify_one();
    }
    std::size_t unsignalled_ = 0;  // the build's own
    std::atomic<const DiskEntry*> finished_{nullptr};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> changes_{0};
};

// What the build calls on its way; each may be null.
struct LoadWatch {
    // Before each directory record is taken; false stops the build, which
    // then ends out_of_memory (the guard has said why).
    bool (*before_directory)() = nullptr;
    // A record could not be had; the build ends out_of_memory after it.
    void (*out_of_memory)() = nullptr;
    // After each block read from either source.
    void (*block_read)() = nullptr;
    // Told of each directory once its files are all taken.
    BuildProgress* progress = nullptr;
};

// What a built catalogue left out of the stored pair, for the load to tell.
struct LoadFigures {
    long file_records = 0;    // whole records in FILE-INV.TLV
    long files_attached = 0;  // of them, the ones that found their directory
    long directories = 0;     // directory records taken
    // Directories whose stored file_count is not what a save of the files
    // they got would store (a count cut or lost, files attached elsewhere).
    long counts_disagreeing = 0;
    // The generation of the pair as read (store/pair_generation.h): the
    // files beside it are used only when they carry the same.
    std::uint64_t generation = 0;
    // Directories whose number is not their place in DISK-INV.TLV (1, 2,
    // 3 ... as every save numbers them): a pair stored twice over, or
    // records out of their order, which would otherwise load without a
    // record left out.
    long directories_misnumbered = 0;

    long files_left_out() const { return file_records - files_attached; }
    bool anything_left_out() const {
        return files_left_out() > 0 || counts_disagreeing > 0 || directories_misnumbered > 0;
    }
};

// Appends one DiskEntry per whole directory record and attaches the pending
// file records whose number equals its number; a file record that fits no
// directory in order blocks every later one. read_error: the error number of
// a failed read. figures are complete when the build ends built.
BuildEnd build_catalogue(Inventory& inventory, ByteSource& disk_inv, ByteSource& file_inv,
                         int& read_error, const LoadWatch& watch, LoadFigures& figures);
BuildEnd build_catalogue(Inventory& inventory, ByteSource& disk_inv, ByteSource& file_inv,
                         int& read_error, const LoadWatch& watch = {});

}  // namespace talliver
