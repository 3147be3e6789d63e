#include <gtest/gtest.h>

#include <cstdint>

#include "console/dos_services.h"
#include "dialogs/memory_guard.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

// Holds the free-memory figure at a chosen value for one test by accounting
// the difference as if the catalogue held it.
class FreeMemory {
public:
    explicit FreeMemory(std::uint64_t free_bytes) { set(free_bytes); }
    ~FreeMemory() { dos::account_memory(-held_); }
    void set(std::uint64_t free_bytes) {
        // A positive delta is counted as held memory and lowers the free figure: from 300000 free
        // to 254999 wanted it is 45001.
        std::int64_t delta =
            static_cast<std::int64_t>(dos::free_memory()) - static_cast<std::int64_t>(free_bytes);
        dos::account_memory(delta);
        // The sum over repeated calls lets the destructor give back the whole amount at once.
        held_ += delta;
    }

private:
    std::int64_t held_ = 0;
};

class MemoryGuard : public ::testing::Test {
protected:
    // The guards remember the last figure across calls, so one left from an earlier test could
    // suppress a write expected here.
    void SetUp() override { reset_memory_guards(); }
    test::ScriptedConsole console;
};

TEST_F(MemoryGuard, FigureIsShownOnlyWhenTheThousandsChange) {
    FreeMemory memory(254999);
    EXPECT_EQ(check_memory_at_load(), Flow::go_on);
    EXPECT_EQ(console.text(6, 2, 25), "Available memory:    254k");
    write_text("#", 6, 2, scheme.normal);
    memory.set(254000);
    EXPECT_EQ(check_memory_at_load(), Flow::go_on);
    EXPECT_EQ(console.text(6, 2, 1), "#");  // same figure: nothing written
    memory.set(253999);
    EXPECT_EQ(check_memory_at_load(), Flow::go_on);
    EXPECT_EQ(console.text(6, 2, 25), "Available memory:    253k");
    EXPECT_EQ(console.attr(6, 2), scheme.normal);

    // The scan's guard keeps its own figure.
    Inventory inventory;
    EXPECT_EQ(check_memory(inventory, run_paths_in("C:"), 0), Flow::go_on);
    EXPECT_EQ(console.text(20, 56, 15), "Free RAM   253k");
}

TEST_F(MemoryGuard, ExactlyMinimumGoesOnOneLessStopsTheLoad) {
    FreeMemory memory(MIN_FREE_MEMORY);
    EXPECT_EQ(check_memory_at_load(), Flow::go_on);
    EXPECT_EQ(console.text(6, 2, 17), std::string(17, ' '));  // figure 0, as last shown
    memory.set(MIN_FREE_MEMORY - 1);
    EXPECT_EQ(check_memory_at_load(), Flow::end_program);
    EXPECT_EQ(console.text(10, 23, 25), "OUT OF MEMORY TERMINATION");
    EXPECT_EQ(console.attr(10, 23), scheme.error);
    EXPECT_EQ(console.keys_left(), 0u);
}

TEST_F(MemoryGuard, ScanStopRenumbersThenOffersTheSave) {
    Inventory inventory;
    test::add_directories(inventory, {{"A", " ", {"F1      .TXT"}}, {"B", " ", {"F2      .TXT"}}});
    FreeMemory memory(MIN_FREE_MEMORY - 1);
    console.key('N');
    EXPECT_EQ(check_memory(inventory, run_paths_in("C:"), 0), Flow::end_program);
    EXPECT_EQ(console.text(10, 23, 25), "OUT OF MEMORY TERMINATION");
    EXPECT_EQ(console.text(4, 24, 40), "Save new or updated inventory files, Y/N");
    EXPECT_EQ(test::describe(inventory),
              (std::vector<std::string>{"A          | |1: F1      .TXT",
                                        "B          | |2: F2      .TXT"}));
    EXPECT_EQ(inventory.first_disk->files->number, 1);
    EXPECT_EQ(inventory.first_disk->next->files->number, 2);
}

}  // namespace
}  // namespace talliver
