#include "reports/name_order_merge.h"

namespace talliver {

int compare_name_key(const FileEntry* a, const FileEntry* b) {
    int c = compare_nocase(a->file_name, b->file_name);
    if (c != 0) return c;
    c = compare_nocase(a->disk->disk_name, b->disk->disk_name);
    if (c != 0) return c;
    return compare_nocase(a->disk->subdir, b->disk->subdir);
}

void merge_name_order(Inventory& inventory) {
    inventory.first_by_name = nullptr;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next)
        for (FileEntry* f = d->files; f; f = f->next) f->next_by_name = nullptr;

    FileEntry*& head = inventory.first_by_name;
    for (DiskEntry* d = inventory.first_disk; d; d = d->next) {
        FileEntry* file = d->files;
        if (file && !head) {
            head = file;
            for (FileEntry* f = file; f->next; f = f->next) f->next_by_name = f->next;
        } else if (file) {
            if (compare_name_key(head, file) > 0) {
                file->next_by_name = head;
                head = file;
                file = file->next;
            }
            // The files of one directory come in key order, so the cursor
            // never has to go back; a file is linked directly after it, in
            // front of the first chained file that is not smaller.
            FileEntry* cursor = head;
            for (; file; file = file->next) {
                while (cursor->next_by_name && compare_name_key(cursor->next_by_name, file) < 0)
                    cursor = cursor->next_by_name;
                file->next_by_name = cursor->next_by_name;
                cursor->next_by_name = file;
            }
        }
    }
}

}  // namespace talliver
