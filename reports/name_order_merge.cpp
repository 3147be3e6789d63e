#include "reports/name_order_merge.h"

#include <iterator>
#include <list>

namespace talliver {

int compare_name_key(const FileEntry* a, const FileEntry* b) {
    int c = compare_nocase(a->file_name, b->file_name);
    if (c != 0) return c;
    c = compare_nocase(a->disk->disk_name, b->disk->disk_name);
    if (c != 0) return c;
    return compare_nocase(a->disk->subdir, b->disk->subdir);
}

void merge_name_order(Inventory& inventory) {
    // The chain, linked as the merge links it.
    std::list<const FileEntry*> chain;
    for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
        const FileEntry* file = d->files;
        if (file && chain.empty()) {
            for (const FileEntry* f = file; f; f = f->next) chain.push_back(f);
        } else if (file) {
            if (compare_name_key(chain.front(), file) > 0) {
                chain.push_front(file);
                file = file->next;
            }
            // The files of one directory come in key order, so the cursor
            // never has to go back; a file is linked directly after it, in
            // front of the first chained file that is not smaller.
            auto cursor = chain.begin();
            for (; file; file = file->next) {
                for (auto after = std::next(cursor);
                     after != chain.end() && compare_name_key(*after, file) < 0;
                     after = std::next(cursor))
                    cursor = after;
                chain.insert(std::next(cursor), file);
            }
        }
    }
    inventory.files_by_name.assign(chain.begin(), chain.end());
}

}  // namespace talliver
