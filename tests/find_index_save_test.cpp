// The search index a save writes, built while the pair is written (on a
// second thread, or on the one thread a single processor gives): its bytes
// are those of the catalogue's index for the pair as it stands once saved,
// its generation and the host's identity of the two files included.
#include <gtest/gtest.h>

#include <sched.h>

#include <climits>
#include <string>
#include <vector>

#include "console/dos_services.h"
#include "dialogs/catalogue_lock.h"
#include "dialogs/inventory_files.h"
#include "find/find_index.h"
#include "store/beyond_records.h"
#include "store/inventory_commit.h"
#include "store/pair_generation.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/host_drive.h"
#include "tests/support/processors.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr const char* FILE_INV = "C:\\INV\\FILE-INV.TLV";
constexpr const char* DISK_INV = "C:\\INV\\DISK-INV.TLV";

// Three blocks of files and a part block, long names on every third, long
// paths, and sizes capped in the records.
void fill(Inventory& inventory) {
    int made = 0;
    for (int d = 0; made < 3 * 4096 + 100; ++d) {
        const std::string subdir = d == 0 ? " " : "DIR" + std::to_string(d);
        DiskEntry* dir = test::add_dir(inventory, d < 5 ? "FIRST" : "SECOND", subdir.c_str());
        if (d % 4 == 1) set_long_path(inventory, *dir, "Folder number " + std::to_string(d));
        for (int i = 0; i < 700; ++i, ++made) {
            char name[13];
            std::snprintf(name, sizeof name, "F%07d.TXT", i);
            const bool big = i % 97 == 0;
            FileEntry* file = test::add_file(inventory, dir, name, big ? INT32_MAX : i);
            if (big) set_whole_size(inventory, *file, 5ull << 30);
            if (i % 3 == 0) set_long_name(inventory, *file, "Long name " + std::to_string(i));
        }
    }
    renumber(inventory);
}

std::uint64_t generation_of(const std::vector<unsigned char>& file_inv,
                            const std::vector<unsigned char>& disk_inv) {
    ByteHasher files;
    ByteHasher disks;
    files.add(file_inv.data(), file_inv.size());
    disks.add(disk_inv.data(), disk_inv.size());
    return pair_generation(files, disks);
}

TEST(FindIndexSave, TheIndexWrittenIsTheCataloguesForThePairThatStands) {
    const std::optional<test::ProcessorSets> sets = test::processor_sets();
    ASSERT_TRUE(sets);
    const cpu_set_t& all = sets->all;
    const cpu_set_t& one = sets->one;
    for (const cpu_set_t* processors : {&all, &one}) {
        SCOPED_TRACE(CPU_COUNT(processors) == 1 ? "one processor" : "all processors");
        ASSERT_EQ(sched_setaffinity(0, sizeof *processors, processors), 0);
        test::HostDrive drive{'C', test::Criticals::shown};
        Inventory inventory;
        fill(inventory);
        {
            test::ScriptedConsole console;
            console.key('Y');
            EXPECT_EQ(save_inventory(inventory, FILE_INV, 1, DISK_INV), Flow::go_on);
        }
        release_catalogue();
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);

        const InventoryPaths paths = inventory_paths(FILE_INV, DISK_INV);
        PairIdentity pair{};
        ASSERT_EQ(dos::identify_file(paths.file_inv, pair[0]), dos::ERR_NONE);
        ASSERT_EQ(dos::identify_file(paths.disk_inv, pair[1]), dos::ERR_NONE);
        const std::uint64_t generation =
            generation_of(drive.bytes("INV/FILE-INV.TLV"), drive.bytes("INV/DISK-INV.TLV"));
        const std::vector<unsigned char> written = drive.bytes("INV/FIND-INV.TLV");
        EXPECT_TRUE(written == encode_find_index(inventory, generation, pair));
        FindIndex index;
        ASSERT_TRUE(index.open(written));
        EXPECT_EQ(index.files(), static_cast<std::uint32_t>(inventory.file_entries()));
        EXPECT_FALSE(drive.exists("INV/FIND-INV.NEW"));
    }
}

}  // namespace
}  // namespace talliver
