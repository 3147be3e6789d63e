#include "tests/support/report_catalogues.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "reports/name_order.h"
#include "tests/support/catalogue_builder.h"

namespace talliver::test {

void fill_mixed_catalogue(Inventory& inventory) {
    add_dir(inventory, "disk2");
    DiskEntry* disk2_sub = add_dir(inventory, "disk2", "SUB");
    add_file(inventory, disk2_sub, "readme  .txt", 5, " 1/02/90", " 9:05a", 32);
    DiskEntry* a = add_dir(inventory, "DISKA");
    add_file(inventory, a, "ZIP     .EXE", 1000000, " 3/05/89", "12:00a", 1);
    add_file(inventory, a, "README  .DOC", 1200, "12/31/99", " 1:15p", 33);
    add_file(inventory, a, "README      ", 10);
    DiskEntry* a_util = add_dir(inventory, "DISKA", "UTIL\\VERY\\LONG\\PATH\\NAME\\HERE");
    add_file(inventory, a_util, "README  .DOC", 512);
    DiskEntry* b = add_dir(inventory, "DISKB");
    add_file(inventory, b, "README  .TXT", 77);
    add_file(inventory, b, "README  .DOC", 1300);
    DiskEntry* b_docs = add_dir(inventory, "DISKB", "DOCS");
    add_file(inventory, b_docs, "README  .DOC", 1400, " 3/05/89", "12:00a", 2);
    ASSERT_TRUE(build_name_order(inventory));
}

void fill_one_name_catalogue(Inventory& inventory, int count, const char* name) {
    DiskEntry* last = nullptr;
    for (int i = 1; i <= count; ++i) {
        char disk[12];
        std::snprintf(disk, sizeof disk, "DISK%03d", i % 1000);
        last = add_dir(inventory, disk);
        add_file(inventory, last, name, i);
    }
    add_file(inventory, last, "ZZZ         ", 1);
    ASSERT_TRUE(build_name_order(inventory));
}

}  // namespace talliver::test
