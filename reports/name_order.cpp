#include "reports/name_order.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/sort/pdqsort/pdqsort.hpp>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "reports/name_order_merge.h"
#include "reports/name_order_testing.h"
#include "reports/sort_progress.h"

namespace talliver {

namespace {

bool sort_memory_refused = false;
bool order_memory_refused = false;

// A file's sort key reduced to integers: the upper-cased name packed big-end
// first (a name is at most 12 characters, zero-filled behind, which orders as
// compare_nocase does), the dense rank of its directory's (disk_name, subdir),
// and the tie rank that puts equal keys where the merge puts them.
struct SortItem {
    std::uint64_t name_high;
    std::uint64_t name_low_and_dir;
    std::uint64_t tie;
    FileEntry* file;

    bool operator<(const SortItem& o) const {
        if (name_high != o.name_high) return name_high < o.name_high;
        if (name_low_and_dir != o.name_low_and_dir) return name_low_and_dir < o.name_low_and_dir;
        return tie < o.tie;
    }
};

void pack_name(const char* name, std::uint64_t& high, std::uint32_t& low) {
    unsigned char bytes[12] = {};
    for (int i = 0; i < 12 && name[i]; ++i)
        bytes[i] = ascii_upper(static_cast<unsigned char>(name[i]));
    high = 0;
    for (int i = 0; i < 8; ++i) high = high << 8 | bytes[i];
    low = 0;
    for (int i = 8; i < 12; ++i) low = low << 8 | bytes[i];
}

// Ranks 0, 1, 2 ... of the directories by (disk_name, subdir) under
// compare_nocase, equal for directories whose keys compare equal.
std::vector<std::uint32_t> directory_ranks(const std::vector<DiskEntry*>& dirs) {
    std::vector<std::uint32_t> by_key(dirs.size());
    for (std::uint32_t i = 0; i < by_key.size(); ++i) by_key[i] = i;
    auto compare = [&](std::uint32_t a, std::uint32_t b) {
        int c = compare_nocase(dirs[a]->disk_name, dirs[b]->disk_name);
        return c != 0 ? c : compare_nocase(dirs[a]->subdir, dirs[b]->subdir);
    };
    std::sort(by_key.begin(), by_key.end(),
              [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
    std::vector<std::uint32_t> rank(dirs.size());
    std::uint32_t current = 0;
    for (std::size_t i = 0; i < by_key.size(); ++i) {
        if (i > 0 && compare(by_key[i - 1], by_key[i]) != 0) ++current;
        rank[by_key[i]] = current;
    }
    return rank;
}

// Where the merge puts a file among the files of equal key. The chain's
// first file (the smallest key so far, held by the file that first brought
// it) is never passed by a later file; every other file is linked in front
// of the first chained file not smaller than it. So within one key: files
// that arrived while the key was not the chain's first go in front, latest
// arrival first; then the first file; then those that arrived while it was,
// latest first; then the first directory's own files, which start the chain
// in list order.
enum Tier : std::uint64_t { IN_FRONT = 0, CHAIN_FIRST = 1, BEHIND_FIRST = 2, STARTING = 3 };
constexpr std::uint64_t ARRIVAL_LIMIT = (std::uint64_t{1} << 60) - 1;

std::uint64_t tie_rank(Tier tier, std::uint64_t arrival) {
    bool latest_first = tier == IN_FRONT || tier == BEHIND_FIRST;
    return std::uint64_t{tier} << 60 | (latest_first ? ARRIVAL_LIMIT - arrival : arrival);
}

// Takes the files in the order the merge takes them, directory by directory
// along the catalogue, and gives each its tier: visit(file, tier, index of
// its directory). Keeps only the chain's first file so far; the progress, if
// any, advances once after every directory, with files or without.
template <typename Visit>
void walk_in_merge_order(Inventory& inventory, SortProgress* progress, Visit&& visit) {
    const FileEntry* chain_first = nullptr;
    std::size_t index = 0;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next, ++index) {
        FileEntry* f = d->files;
        if (f && !chain_first) {
            chain_first = f;
            visit(f, CHAIN_FIRST, index);
            for (f = f->next; f; f = f->next) visit(f, STARTING, index);
        } else if (f) {
            if (compare_name_key(f, chain_first) < 0) {
                chain_first = f;
                visit(f, CHAIN_FIRST, index);
                f = f->next;
            }
            // Only the files equal to the directory's first can equal the
            // chain's first: the list is in key order and none is smaller.
            for (; f && compare_name_key(f, chain_first) == 0; f = f->next)
                visit(f, BEHIND_FIRST, index);
            for (; f; f = f->next) visit(f, IN_FRONT, index);
        }
        if (progress) progress->after_entry();
    }
}

// Below this many files a second thread costs more than it saves.
constexpr std::size_t HALVES_FROM = 4096;

// Where the process may run on more than one processor: each half of the
// items sorted on a thread of its own, then the halves merged into order,
// so that items is left as it was after the halves' sorts and order holds
// the whole sort. False, with nothing done, when it is not to be had.
bool sorted_in_halves(SortItem* items, std::size_t taken, std::vector<const FileEntry*>& order) {
    if (taken < HALVES_FROM || dos::usable_processors() <= 1) return false;
    const std::size_t half = taken / 2;
    try {
        std::thread other([=] { boost::sort::pdqsort_branchless(items, items + half); });
        boost::sort::pdqsort_branchless(items + half, items + taken);
        other.join();
    } catch (const std::system_error&) {
        return false;  // no thread to be had
    }
    std::size_t a = 0, b = half, k = 0;
    while (a < half && b < taken)
        order[k++] = items[b] < items[a] ? items[b++].file : items[a++].file;
    while (a < half) order[k++] = items[a++].file;
    while (b < taken) order[k++] = items[b++].file;
    return true;
}

// The order the merge gives, in time proportional to a sort of the files,
// written over order (one place a file). Throws std::bad_alloc when its
// working copy is not to be had; every allocation comes before the first
// file is taken, so the progress has not moved then.
void sort_name_order(Inventory& inventory, std::vector<const FileEntry*>& order,
                     SortProgress& progress) {
    if (sort_memory_refused) throw std::bad_alloc();
    std::vector<DiskEntry*> dirs;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next) dirs.push_back(d);
    std::vector<std::uint32_t> rank = directory_ranks(dirs);
    // In huge pages: a fresh 4 KB page costs a fault and its zeroing, and
    // for 32 bytes a file those come to a quarter of the sort.
    const dos::MemoryBlock block = dos::allocate_block(order.size() * sizeof(SortItem));
    if (!block.data() && !order.empty()) throw std::bad_alloc();
    auto* const items = reinterpret_cast<SortItem*>(block.data());
    std::size_t taken = 0;
    std::uint64_t arrival = 0;
    walk_in_merge_order(inventory, &progress, [&](FileEntry* f, Tier tier, std::size_t dir) {
        SortItem& item = items[taken++];
        std::uint32_t low = 0;
        pack_name(f->file_name, item.name_high, low);
        item.name_low_and_dir = std::uint64_t{low} << 32 | rank[dir];
        item.tie = tie_rank(tier, arrival++);
        item.file = f;
    });
    // No two items are equal (their arrivals differ), so any sort gives the
    // one order; pdqsort's branchless partition takes about 60 % of
    // std::sort's time here, whose comparisons of keys in random order
    // mispredict every other branch.
    if (sorted_in_halves(items, taken, order)) return;
    boost::sort::pdqsort_branchless(items, items + taken);
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = items[k].file;
}

// The same order again, for when the sort's working copy is not to be had:
// nothing but order itself. Each tier's files are placed in the order they
// take within a key (Tier), the tiers one after another; a stable sort by
// key alone then leaves them as the merge puts them. std::stable_sort does
// with what buffer it can get, down to none at all, so this cannot fail.
void sort_name_order_in_place(Inventory& inventory, std::vector<const FileEntry*>& order,
                              SortProgress& progress) {
    std::size_t tier_size[4] = {};
    walk_in_merge_order(inventory, nullptr,
                        [&](FileEntry*, Tier tier, std::size_t) { ++tier_size[tier]; });
    // The latest arrivals first in IN_FRONT and BEHIND_FIRST: those two fill
    // from the back of their stretch.
    std::size_t next[4];
    std::size_t begin = 0;
    for (int tier = 0; tier < 4; ++tier) {
        const bool latest_first = tier == IN_FRONT || tier == BEHIND_FIRST;
        next[tier] = latest_first ? begin + tier_size[tier] : begin;
        begin += tier_size[tier];
    }
    walk_in_merge_order(inventory, &progress, [&](FileEntry* f, Tier tier, std::size_t) {
        if (tier == IN_FRONT || tier == BEHIND_FIRST)
            order[--next[tier]] = f;
        else
            order[next[tier]++] = f;
    });
    std::stable_sort(order.begin(), order.end(), [](const FileEntry* a, const FileEntry* b) {
        return compare_name_key(a, b) < 0;
    });
}

}  // namespace

void refuse_sort_memory(bool refused) {
    sort_memory_refused = refused;
}

void refuse_name_order_memory(bool refused) {
    order_memory_refused = refused;
}

bool build_name_order(Inventory& inventory) {
    inventory.drop_name_order();
    if (!inventory.first_disk) return true;
    // The order's own place comes first: without it there is no order to
    // give, and nothing has been shown or changed yet.
    std::size_t files = 0;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next)
        for (const FileEntry* f = d->files; f; f = f->next) ++files;
    std::vector<const FileEntry*> order;
    try {
        if (order_memory_refused) throw std::bad_alloc();
        order.resize(files);
    } catch (const std::bad_alloc&) {
        return false;
    }
    SortProgress progress;
    progress.start();
    try {
        sort_name_order(inventory, order, progress);
    } catch (const std::bad_alloc&) {
        // Not enough memory for the sort's working copy. The sort gave up
        // before its first directory, so the dots go on from the first.
        sort_name_order_in_place(inventory, order, progress);
    }
    progress.finish();
    inventory.files_by_name = std::move(order);
    return true;
}

namespace {

constexpr int MENU_COL = 43;
constexpr int SORT_ROW = 9;
constexpr int CANCEL_ROW = 11;
constexpr const char* SORT_TEXT = "Sort, continue with report";
constexpr const char* CANCEL_TEXT = "Cancel request, don't sort";

void blank(int row, int count) {
    write_text(std::string(static_cast<std::size_t>(count), ' '), row, MENU_COL, scheme.normal);
}

void show_choice(bool sort_highlighted) {
    write_text(SORT_TEXT, SORT_ROW, MENU_COL, sort_highlighted ? scheme.selected : scheme.normal);
    write_text(CANCEL_TEXT, CANCEL_ROW, MENU_COL,
               sort_highlighted ? scheme.normal : scheme.selected);
}

}  // namespace

void ask_sort(Inventory& inventory, int& result) {
    write_text("Sorting is required for", 5, MENU_COL, scheme.normal);
    write_text("this option, do you want", 6, MENU_COL, scheme.normal);
    write_text("to sort or cancel?", 7, MENU_COL, scheme.normal);
    show_choice(/*sort_highlighted=*/true);

    bool sort_highlighted = true;
    bool sort = false;
    for (;;) {
        park_cursor();
        int key = upper_key(read_key());
        if (key == KEY_UP || key == KEY_DOWN) {
            sort_highlighted = !sort_highlighted;
            show_choice(sort_highlighted);
        } else if (key == 'S' || (key == KEY_ENTER_CODE && sort_highlighted)) {
            sort = true;
            break;
        } else if (key == 'C' || key == KEY_ESC_CODE || key == KEY_ENTER_CODE) {
            break;
        } else {
            ring_bell();
        }
    }

    if (sort) {
        blank(5, 23);
        write_text("   Sorting, please wait!", 6, MENU_COL, scheme.normal);
        blank(7, 18);
        blank(SORT_ROW, 26);
        blank(CANCEL_ROW, 26);
        screen_show();
        // Without the memory for the order the report cannot be had: the
        // user is told why, and it goes as after a cancel.
        sort = build_name_order(inventory);
        if (!sort) {
            const SavedRows hint(HINT_ROW, 1);
            blank(6, 24);
            write_text("Not enough memory to sort", 6, MENU_COL, scheme.error);
            wait_to_proceed();
            blank(6, 25);
            hint.restore();
        }
    }
    result = sort ? 1 : 0;
    blank(5, 23);
    blank(6, 24);
    blank(7, 20);
    blank(SORT_ROW, 26);
    blank(CANCEL_ROW, 26);
    if (!sort) draw_work_frame(/*on=*/false);
}

}  // namespace talliver
