// The name order: the sort must give the very order the merge gives, ties
// included, with or without its working copy; the sort menu and its
// progress dots.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "reports/name_order.h"
#include "reports/name_order_merge.h"
#include "reports/name_order_testing.h"
#include "reports/sort_progress.h"
#include "tests/support/catalogue_builder.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

using test::add_dir;
using test::add_file;

const std::vector<const FileEntry*>& chain(const Inventory& inventory) {
    return inventory.files_by_name;
}

std::vector<std::string> chain_places(const Inventory& inventory) {
    std::vector<std::string> out;
    for (const FileEntry* f : chain(inventory))
        out.push_back(std::string(f->file_name) + "|" + f->disk->disk_name + "|" + f->disk->subdir);
    return out;
}

// While it lives, build_name_order cannot have its sort's working copy.
struct SortMemoryRefused {
    SortMemoryRefused() { refuse_sort_memory(true); }
    ~SortMemoryRefused() { refuse_sort_memory(false); }
};

// While it lives, build_name_order cannot have even the order's array.
struct OrderMemoryRefused {
    OrderMemoryRefused() { refuse_name_order_memory(true); }
    ~OrderMemoryRefused() { refuse_name_order_memory(false); }
};

// A name of one to eight characters and an extension of up to three, drawn
// from a few letters in both cases, "_", a digit and two letters above 7Fh,
// so that case collisions and unsigned bytes meet often.
std::string random_name(std::mt19937& random) {
    static constexpr char LETTERS[] = "aAbB_0\x82\x9a";
    auto letters = [&](int most) {
        std::string out(1 + random() % most, ' ');
        for (char& c : out) c = LETTERS[random() % (sizeof LETTERS - 1)];
        return out;
    };
    std::string name = letters(8);
    name.resize(8, ' ');
    if (random() % 4 != 0) name += "." + letters(3);
    name.resize(12, ' ');
    return name;
}

TEST(NameOrder, BothWaysGiveTheMergeOrderOnRandomCatalogues) {
    // Few names, disks and subdirectories, differing in case, so that equal
    // keys meet in every way: equal names in one directory, directories whose
    // (disk, subdir) compare equal, a new smallest key arriving late. Every
    // other round draws its names at random.
    const char* names[] = {"A       .TXT", "a       .txt", "A       .TX ", "B           ",
                           "b           ", "README      ", "README  .TXT", "readme  .txt",
                           "_X          ", "Z           ", "0           ", "a       .Txt"};
    const char* disks[] = {"DISK1", "disk1", "DISK2", "A", "a"};
    const char* subdirs[] = {" ", "SUB", "sub", "SUB\\DEEP", "B"};
    std::mt19937 random(20261220);
    ScreenModel saved = screen_model();
    for (int round = 0; round < 3000; ++round) {
        Inventory inventory;
        // Every 50th catalogue is large, so that the sort's runs of one
        // name's first bytes are long as in a real catalogue.
        const bool large = round % 50 == 1;
        int dirs = 1 + static_cast<int>(random() % (large ? 300 : 25));
        for (int d = 0; d < dirs; ++d) {
            DiskEntry* dir = add_dir(inventory, disks[random() % 5], subdirs[random() % 5]);
            int files = static_cast<int>(random() % (large ? 40 : 7));
            if (round % 5 == 0) files = static_cast<int>(random() % 2);
            for (int f = 0; f < files; ++f) {
                const std::string name =
                    round % 2 == 0 ? std::string(names[random() % 12]) : random_name(random);
                add_file(inventory, dir, name.c_str());
            }
        }
        merge_name_order(inventory);
        const std::vector<const FileEntry*> expected = chain(inventory);
        ASSERT_EQ(expected.size(), inventory.file_entries());
        ASSERT_EQ(std::set<const FileEntry*>(expected.begin(), expected.end()).size(),
                  expected.size());

        inventory.drop_name_order();
        ASSERT_TRUE(build_name_order(inventory));
        ASSERT_EQ(chain(inventory), expected) << "round " << round;
        // Nothing of the sort's order may stand in for the second one.
        inventory.drop_name_order();
        {
            SortMemoryRefused refused;
            ASSERT_TRUE(build_name_order(inventory));
        }
        ASSERT_EQ(chain(inventory), expected) << "round " << round << ", without working copy";
    }
    screen_model() = saved;
}

TEST(NameOrder, EqualNamesGoByDiskThenSubdirectoryWithTheRootFirst) {
    Inventory inventory;
    DiskEntry* a = add_dir(inventory, "ALPHA");
    DiskEntry* b_root = add_dir(inventory, "BETA");
    DiskEntry* b_sub = add_dir(inventory, "BETA", "DOCS");
    DiskEntry* empty = add_dir(inventory, "BETA", "EMPTY");
    DiskEntry* c = add_dir(inventory, "gamma");
    (void)empty;
    add_file(inventory, c, "readme  .doc");
    add_file(inventory, b_sub, "README  .DOC");
    add_file(inventory, b_sub, "ZED         ");
    add_file(inventory, a, "ZED         ");
    add_file(inventory, b_root, "README  .DOC");
    add_file(inventory, a, "README  .DOC");
    add_file(inventory, a, "ABC         ");
    ASSERT_TRUE(build_name_order(inventory));
    EXPECT_EQ(
        chain_places(inventory),
        (std::vector<std::string>{"ABC         |ALPHA      | ", "README  .DOC|ALPHA      | ",
                                  "README  .DOC|BETA       | ", "README  .DOC|BETA       |DOCS",
                                  "readme  .doc|gamma      | ", "ZED         |ALPHA      | ",
                                  "ZED         |BETA       |DOCS"}));
}

// Each file of a later directory is linked in front of the first chained
// file not smaller than it, so names that are equal within one directory
// (they differ only in case) come out in the reverse of their list order.
TEST(NameOrder, EqualNamesOfOneLaterDirectoryStandInFrontOfEachOther) {
    Inventory inventory;
    add_file(inventory, add_dir(inventory, "DISK1"), "A           ");
    DiskEntry* second = add_dir(inventory, "DISK2");
    const FileEntry* first_listed = add_file(inventory, second, "B           ");
    const FileEntry* second_listed = add_file(inventory, second, "b           ");
    ASSERT_EQ(second->files, first_listed);
    ASSERT_EQ(first_listed->next, second_listed);
    ASSERT_TRUE(build_name_order(inventory));
    const auto order = chain(inventory);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[1], second_listed);
    EXPECT_EQ(order[2], first_listed);
}

TEST(NameOrder, EmptyCatalogueAndCatalogueWithoutFiles) {
    test::ScriptedConsole console;
    Inventory inventory;
    EXPECT_TRUE(build_name_order(inventory));
    EXPECT_TRUE(inventory.files_by_name.empty());
    EXPECT_EQ(console.text(10, 46, 23), std::string(23, ' '));

    add_dir(inventory, "EMPTY");
    add_dir(inventory, "EMPTY", "SUB");
    EXPECT_TRUE(build_name_order(inventory));
    EXPECT_TRUE(inventory.files_by_name.empty());
}

// Without memory even for the order, there is no order: none half-built,
// and none left over from before (it may lead to removed records).
TEST(NameOrder, WithoutMemoryForTheOrderThereIsNone) {
    test::ScriptedConsole console;
    Inventory inventory;
    add_file(inventory, add_dir(inventory, "DISK"), "A           ");
    ASSERT_TRUE(build_name_order(inventory));
    ASSERT_EQ(inventory.files_by_name.size(), 1u);
    OrderMemoryRefused refused;
    EXPECT_FALSE(build_name_order(inventory));
    EXPECT_TRUE(inventory.files_by_name.empty());
    EXPECT_EQ(console.text(10, 46, 23), std::string(23, ' '));
}

std::string dots(const test::ScriptedConsole& console) {
    std::string out;
    for (int c = 40; c < 75; ++c) {
        unsigned char ch = static_cast<unsigned char>(console.text(10, c, 1)[0]);
        out += ch == 249 ? '.' : ch == ' ' ? ' ' : '?';
    }
    return out;
}

TEST(NameOrder, ProgressDotsOnePerDirectoryBeyondTheTenth) {
    test::ScriptedConsole console;
    SortProgress progress;
    progress.start();
    EXPECT_EQ(dots(console), "      .                            ");
    EXPECT_EQ(console.attr(10, 46), scheme.selected);
    for (int i = 0; i < 10; ++i) progress.after_entry();
    EXPECT_EQ(dots(console), "      .                            ");
    progress.after_entry();  // the 11th
    EXPECT_EQ(dots(console), "      ..                           ");
    for (int i = 0; i < 21; ++i) progress.after_entry();  // up to the 32nd
    EXPECT_EQ(dots(console), "      .......................      ");
    progress.after_entry();  // column 69 would be next: start again at 46
    EXPECT_EQ(dots(console), "      .                            ");
    EXPECT_EQ(console.attr(10, 47), scheme.normal);
    progress.after_entry();
    EXPECT_EQ(dots(console), "      ..                           ");
    progress.finish();
    EXPECT_EQ(dots(console), std::string(35, ' '));
    EXPECT_EQ(console.attr(10, 46), scheme.normal);
}

// Records what the terminal was shown, to see the notice that stands only
// while the sort runs.
class RecordingConsole final : public Console {
public:
    explicit RecordingConsole(std::vector<int> keys) : keys_(std::move(keys)) {
        previous_ = attach_console(this);
        scheme = MONO_SCHEME;
        screen_model() = ScreenModel{};
    }
    ~RecordingConsole() override { attach_console(previous_); }
    void present(const ScreenModel& model) override { shown.push_back(model.text(6, 43, 24)); }
    int wait_key(const ScreenModel& model) override {
        if (next_ >= keys_.size()) throw test::ScriptExhausted();
        at_key.push_back(model.text(6, 43, 26));
        return keys_[next_++];
    }
    bool key_ready(const ScreenModel&) override { return false; }
    void bell() override { ++bells; }
    std::size_t keys_left() const { return keys_.size() - next_; }

    std::vector<std::string> shown;
    std::vector<std::string> at_key;  // row 6 of the menu's box when a key was asked for
    int bells = 0;

private:
    std::vector<int> keys_;
    std::size_t next_ = 0;
    Console* previous_ = nullptr;
};

Inventory& small_catalogue(Inventory& inventory) {
    DiskEntry* d = add_dir(inventory, "DISK");
    add_file(inventory, d, "B           ");
    add_file(inventory, d, "A           ");
    return inventory;
}

TEST(AskSort, MenuTextsAndHighlight) {
    test::ScriptedConsole console;
    console.keys({KEY_DOWN, 'x', KEY_UP, KEY_DOWN});
    Inventory inventory;
    int result = -1;
    EXPECT_THROW(ask_sort(small_catalogue(inventory), result), test::ScriptExhausted);
    EXPECT_EQ(console.text(5, 43, 23), "Sorting is required for");
    EXPECT_EQ(console.text(6, 43, 24), "this option, do you want");
    EXPECT_EQ(console.text(7, 43, 18), "to sort or cancel?");
    EXPECT_EQ(console.text(9, 43, 26), "Sort, continue with report");
    EXPECT_EQ(console.text(11, 43, 26), "Cancel request, don't sort");
    EXPECT_EQ(console.attr(9, 43), scheme.normal);
    EXPECT_EQ(console.attr(11, 43), scheme.selected);
    EXPECT_EQ(console.bells(), 1);
    EXPECT_EQ(console.cursor_row(), PARKED_ROW);
}

TEST(AskSort, ChoicesAndTheirResults) {
    struct Case {
        std::vector<int> keys;
        int result;
    };
    const Case cases[] = {
        {{'S'}, 1},
        {{'s'}, 1},
        {{KEY_ENTER_CODE}, 1},
        {{KEY_DOWN, KEY_DOWN, KEY_ENTER_CODE}, 1},
        {{'C'}, 0},
        {{'c'}, 0},
        {{KEY_ESC_CODE}, 0},
        {{KEY_UP, KEY_ENTER_CODE}, 0},
        {{'q', KEY_DOWN, 's'}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << &c - cases);
        RecordingConsole console(c.keys);
        Inventory inventory;
        draw_work_frame(/*on=*/true);
        int result = -1;
        ask_sort(small_catalogue(inventory), result);
        EXPECT_EQ(result, c.result);
        // The frame goes with a cancel; a sort leaves it for the report.
        EXPECT_EQ(screen_model().at(3, 41).ch, c.result == 1 ? 201 : ' ');
        if (c.result == 1) {
            ASSERT_FALSE(inventory.files_by_name.empty());
            EXPECT_STREQ(inventory.files_by_name.front()->file_name, "A           ");
            EXPECT_NE(
                std::find(console.shown.begin(), console.shown.end(), "   Sorting, please wait!"),
                console.shown.end());
        } else {
            EXPECT_TRUE(inventory.files_by_name.empty());
        }
        for (int row : {5, 6, 7, 9, 11})
            EXPECT_EQ(screen_model().text(row, 43, 26), std::string(26, ' ')) << row;
    }
}

// Sort chosen, but no memory for the order: the user is told why and
// presses a key, the report is not run, and the screen is left as after a
// cancel.
TEST(AskSort, SortWithoutMemoryForTheOrderSaysSoAndGoesAsACancel) {
    RecordingConsole console({'S', ' '});
    Inventory inventory;
    draw_work_frame(/*on=*/true);
    write_text("the menu's hint", HINT_ROW, 1, scheme.hint);
    int result = -1;
    {
        OrderMemoryRefused refused;
        ask_sort(small_catalogue(inventory), result);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.at_key.back(), "Not enough memory to sort ");
    EXPECT_EQ(screen_model().text(HINT_ROW), " the menu's hint" + std::string(64, ' '));
    EXPECT_TRUE(inventory.files_by_name.empty());
    EXPECT_EQ(screen_model().at(3, 41).ch, ' ');
    for (int row : {5, 6, 7, 9, 11})
        EXPECT_EQ(screen_model().text(row, 43, 26), std::string(26, ' ')) << row;
}

}  // namespace
}  // namespace talliver
