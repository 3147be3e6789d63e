// Implements platform/dos/host_memory.h, the free-memory figure, the memory
// blocks and the BIOS equipment word of console/dos_services.h, and the memory budget of
// platform/host_testing.h.
#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "platform/dos/host_memory.h"
#include "platform/host_testing.h"
#include "platform/terminal/terminal.h"

namespace talliver::dos {

namespace {

// Below this a block comes from the heap: a huge page would be mostly empty.
// A block asked for as whole huge pages filled with records (whole units
// less the part of a record that does not fit) is mapped too.
constexpr std::size_t HUGE_PAGE = BLOCK_UNIT;
constexpr std::size_t MAPPED_FROM = 2 * HUGE_PAGE - HUGE_PAGE / 16;

}  // namespace

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept
    : data_(other.data_), size_(other.size_), mapped_(other.mapped_) {
    other.data_ = nullptr;
    other.size_ = other.mapped_ = 0;
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
    if (this != &other) {
        MemoryBlock gone(std::move(*this));
        data_ = other.data_;
        size_ = other.size_;
        mapped_ = other.mapped_;
        other.data_ = nullptr;
        other.size_ = other.mapped_ = 0;
    }
    return *this;
}

MemoryBlock::~MemoryBlock() {
    if (!data_) return;
    if (mapped_)
        ::munmap(data_, mapped_);
    else
        delete[] data_;
}

MemoryBlock allocate_block(std::size_t bytes) {
    MemoryBlock block;
    if (bytes >= MAPPED_FROM) {
        // Whole huge pages: the kernel backs an aligned run of them with huge
        // pages when asked, and the tail of the last is never touched.
        const std::size_t mapped = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void* at = ::mmap(nullptr, mapped + HUGE_PAGE, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at != MAP_FAILED) {
            // The mapping trimmed to an aligned start, so that every huge page
            // of it can be one.
            auto* begin = static_cast<char*>(at);
            const auto address = reinterpret_cast<std::uintptr_t>(begin);
            const std::size_t lead = (HUGE_PAGE - address % HUGE_PAGE) % HUGE_PAGE;
            if (lead) ::munmap(begin, lead);
            if (HUGE_PAGE - lead) ::munmap(begin + lead + mapped, HUGE_PAGE - lead);
            block.data_ = begin + lead;
            block.mapped_ = mapped;
#ifdef MADV_HUGEPAGE
            ::madvise(block.data_, mapped, MADV_HUGEPAGE);
#endif
            block.size_ = bytes;
            return block;
        }
    }
    block.data_ = new (std::nothrow) char[bytes ? bytes : 1];
    if (block.data_) block.size_ = bytes;
    return block;
}

// Works out how much memory is reported as free, and whether the display is reported as
// monochrome. The budget comes from TALLIVER_MEMORY if that parses, otherwise from the host, and
// is fixed at the first use of memory() until set_memory_budget replaces it. account_memory adds
// signed amounts to a shared count, which free_memory takes off the budget.
std::optional<std::uint64_t> host::parse_memory_budget(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (end == text) return std::nullopt;
    std::uint64_t shift = 0;
    switch (ascii_upper(*end)) {
    case '\0':
        break;
    case 'K':
        shift = 10;
        break;
    case 'M':
        shift = 20;
        break;
    case 'G':
        shift = 30;
        break;
    default:
        return std::nullopt;
    }
    // After the unit letter only the end or a last B may follow: "64K" and "64kb" pass, "64KiB"
    // does not.
    if (*end && end[1] != '\0' && !(ascii_upper(end[1]) == 'B' && end[2] == '\0'))
        return std::nullopt;
    // Too large a product is held at the maximum instead of wrapping; with G that starts at
    // 17179869184.
    if (shift && n > (~0ull >> shift)) return ~0ull;
    return static_cast<std::uint64_t>(n) << shift;
}

namespace {

std::uint64_t host_available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit)
        if (key == "MemAvailable:") return value * 1024;
    // Reached when /proc/meminfo cannot be read or yields no MemAvailable figure.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    return std::uint64_t{1} << 30;
}

struct Memory {
    std::uint64_t budget;
    std::atomic<std::int64_t> held{0};
};

// glibc raises its mapping threshold to the largest mapped block freed (up
// to 32 MB). After a scan has freed its first large listings and path lists,
// every later one of that size then comes from the heap and stays there as
// free space once the walk has passed it: about 2.5 bytes a file at the peak
// of a million-file scan. A fixed threshold keeps them mapped and given back.
constexpr int HEAP_MAPPED_FROM = 128 * 1024;
// The read-ahead workers make the listings the walk frees, so every
// worker's own arena would keep what it once held as free space the walk
// cannot reuse. They share one arena beside the main thread's.
constexpr int HEAP_ARENAS = 2;

Memory& memory() {
    // Taken once, at start-up: the figure must not wander with the host's load.
    static Memory m = [] {
        mallopt(M_MMAP_THRESHOLD, HEAP_MAPPED_FROM);
        mallopt(M_ARENA_MAX, HEAP_ARENAS);
        return Memory{host::parse_memory_budget(std::getenv("TALLIVER_MEMORY"))
                          .value_or(host_available_memory())};
    }();
    return m;
}

bool no_colour_terminal() {
    // A NO_COLOR that is set but empty counts as not set.
    if (const char* no_color = std::getenv("NO_COLOR"); no_color && *no_color) return true;
    const char* term = std::getenv("TERM");
    return !term || !*term || std::strcmp(term, "dumb") == 0 || terminal_lacks_colours();
}

}  // namespace

std::uint64_t free_memory() {
    Memory& m = memory();
    const std::int64_t held = m.held.load();
    // A negative count, from more given back than taken, would turn huge when cast to unsigned.
    if (held <= 0) return m.budget;
    const auto used = static_cast<std::uint64_t>(held);
    // Holding more than the budget gives 0 instead of wrapping: 1200 held of 1000 is 0, 300 held
    // is 700.
    return used >= m.budget ? 0 : m.budget - used;
}

void account_memory(std::int64_t delta_bytes) {
    memory().held += delta_bytes;
}

bool archive_listing_requested() {
    // Read at each disk, so a test may set it between two.
    const char* value = std::getenv("TALLIVER_ARCHIVES");
    return value && std::strcmp(value, "1") == 0;
}

std::uint16_t equipment_word() {
    // Initial video mode 11: 80 x 25 monochrome; 00: an adapter with its own BIOS.
    return no_colour_terminal() ? 0x0030 : 0x0000;
}

void set_memory_budget(std::uint64_t bytes) {
    memory().budget = bytes;
}

int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? std::max(CPU_COUNT(&set), 1) : 1;
}

}  // namespace talliver::dos
