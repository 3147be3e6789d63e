#include "reports/name_order.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "console/ascii_case.h"
#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "reports/name_order_merge.h"
#include "reports/sort_progress.h"

namespace talliver {

namespace {

// A file's sort key reduced to integers: the upper-cased name packed big-end
// first (a name is at most 12 characters, zero-filled behind, which orders as
// compare_nocase does), the dense rank of its directory's (disk_name, subdir),
// and the tie rank that puts equal keys where the merge puts them.
struct SortItem {
    std::uint64_t name_high;
    std::uint64_t name_low_and_dir;
    std::uint64_t tie;
    FileEntry* file;

    bool same_key(const SortItem& o) const {
        return name_high == o.name_high && name_low_and_dir == o.name_low_and_dir;
    }
    bool key_less(const SortItem& o) const {
        if (name_high != o.name_high) return name_high < o.name_high;
        return name_low_and_dir < o.name_low_and_dir;
    }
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

// The same chain as merge_name_order, in time proportional to a sort of the
// files. Throws std::bad_alloc when its working memory is not to be had.
void sort_name_order(Inventory& inventory, SortProgress& progress) {
    std::vector<DiskEntry*> dirs;
    std::size_t files = 0;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next) {
        dirs.push_back(d);
        for (FileEntry* f = d->files; f; f = f->next) ++files;
    }
    std::vector<std::uint32_t> rank = directory_ranks(dirs);
    std::vector<SortItem> items;
    items.reserve(files);

    std::uint64_t arrival = 0;
    std::size_t chain_first = 0;  // index in items; valid once items is not empty
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        bool starting = items.empty();
        std::size_t dir_first = items.size();
        for (FileEntry* f = dirs[i]->files; f; f = f->next) {
            f->next_by_name = nullptr;
            SortItem item{};
            std::uint32_t low = 0;
            pack_name(f->file_name, item.name_high, low);
            item.name_low_and_dir = std::uint64_t{low} << 32 | rank[i];
            item.file = f;
            items.push_back(item);
        }
        if (items.size() == dir_first) {
            progress.after_entry();
            continue;
        }
        if (starting) {
            chain_first = dir_first;
            items[dir_first].tie = tie_rank(CHAIN_FIRST, arrival++);
            for (std::size_t k = dir_first + 1; k < items.size(); ++k)
                items[k].tie = tie_rank(STARTING, arrival++);
        } else {
            std::size_t k = dir_first;
            if (items[k].key_less(items[chain_first])) {
                chain_first = k;
                items[k++].tie = tie_rank(CHAIN_FIRST, arrival++);
            }
            // Only the files equal to the directory's first can equal the
            // chain's first: the list is in key order and none is smaller.
            for (; k < items.size() && items[k].same_key(items[chain_first]); ++k)
                items[k].tie = tie_rank(BEHIND_FIRST, arrival++);
            for (; k < items.size(); ++k) items[k].tie = tie_rank(IN_FRONT, arrival++);
        }
        progress.after_entry();
    }

    std::sort(items.begin(), items.end());
    inventory.first_by_name = items.empty() ? nullptr : items.front().file;
    for (std::size_t k = 1; k < items.size(); ++k) items[k - 1].file->next_by_name = items[k].file;
}

}  // namespace

void build_name_order(Inventory& inventory) {
    if (!inventory.first_disk) return;
    SortProgress progress;
    progress.start();
    try {
        sort_name_order(inventory, progress);
    } catch (const std::bad_alloc&) {
        // Not enough memory for the sort's working copy: the in-place merge
        // needs none. Its progress starts over with the directories.
        progress.finish();
        progress.start();
        merge_name_order(inventory, &SortProgress::after_entry_hook, &progress);
    }
    progress.finish();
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
        result = 1;
        screen_show();
        build_name_order(inventory);
    } else {
        result = 0;
    }
    blank(5, 23);
    blank(6, 24);
    blank(7, 20);
    blank(SORT_ROW, 26);
    blank(CANCEL_ROW, 26);
    if (!sort) draw_work_frame(/*on=*/false);
}

}  // namespace talliver
