#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "shell/startup_screens.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

std::string blank_row() {
    return std::string(80, ' ');
}

TEST(StartupScreens, EquipmentWordVideoBitsDecideTheDisplay) {
    struct Case {
        std::uint16_t word;
        char want;
    };
    // Only the bits in 0x0030 count: either one alone gives C, both give B and neither gives 0.
    // 0xFFCF sets every bit but those two and gives 0; 0x443F includes both and gives B.
    for (Case c : {Case{0x0000, 0}, Case{0x0010, 'C'}, Case{0x0020, 'C'}, Case{0x0030, 'B'},
                   Case{0xFFCF, 0}, Case{0x443F, 'B'}})
        EXPECT_EQ(display_from_equipment(c.word), c.want) << std::hex << c.word;
}

TEST(StartupScreens, ATerminalWithoutColoursIsTakenAsMonochromeWithoutAQuestion) {
    for (const char* term : {"dumb", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(term ? term : "no TERM");
        test::ScopedEnv no_term("TERM", term);
        test::ScriptedConsole console;
        // The one key is for the title. A colour question would find no key left and throw, so a
        // normal return proves that none was asked.
        console.type(" ");
        Settings s;
        s.display_mode = 'X';
        s.info_screens = 'N';
        EXPECT_EQ(startup_questions(s), 'N');
        EXPECT_EQ(s.display_mode, 'B');
        EXPECT_EQ(console.keys_left(), 0u);
    }
    test::ColourTerminal colour_terminal;
    // NO_COLOR is set on top of a colour terminal and wins over it.
    test::ScopedEnv no_color("NO_COLOR", "1");
    EXPECT_EQ(detect_display(), 'B');
}

TEST(StartupScreens, StoredDisplayAndAnswerAskNothing) {
    for (char display : {'C', 'B'}) {
        SCOPED_TRACE(testing::Message() << "display " << display);
        test::ScriptedConsole console;  // no keys: stops at the title screen
        Settings s;
        s.display_mode = display;
        s.info_screens = 'N';
        if (display == 'C') apply_color_scheme();  // as the start-up does for a stored C
        EXPECT_THROW(startup_questions(s), test::ScriptExhausted);
        EXPECT_EQ(console.text(2, 27, 25), "TALLIVER.EXE Version 2.10");
        // The title takes its attribute from the scheme in force, so a stored C needs its scheme
        // applied before the questions start.
        EXPECT_EQ(console.attr(2, 27), display == 'C' ? 0x1E : 0x07);
    }
    test::ScriptedConsole console;
    console.key(' ');
    Settings s;
    s.display_mode = 'B';
    s.info_screens = 'N';
    EXPECT_EQ(startup_questions(s), 'N');
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(console.row(2), blank_row());
}

TEST(StartupScreens, ColourQuestionTakesEitherCaseAndEchoes) {
    test::ColourTerminal colour_terminal;
    test::ScriptedConsole console;
    // Space passes the title, x and 1 are refused with a bell each, and y is accepted. The stored
    // Y for the information screens leaves no second question to answer.
    console.type(" "
                 "x1"
                 "y");
    Settings s;
    s.display_mode = 'X';
    s.info_screens = 'Y';
    EXPECT_EQ(startup_questions(s), 'Y');
    EXPECT_EQ(console.bells(), 2);
    EXPECT_EQ(s.display_mode, 'C');
    EXPECT_EQ(scheme.normal, COLOR_SCHEME.normal);
    EXPECT_EQ(console.attr(0, 0), 0x17);  // cleared in colour

    test::ScriptedConsole mono;
    // Here both questions are asked: N settles the display, q rings the bell at the information
    // question, and the lower-case n is stored as N.
    mono.type(" "
              "N"
              "q"
              "n");
    Settings m;
    m.display_mode = 'X';
    EXPECT_EQ(startup_questions(m), 'N');
    EXPECT_EQ(m.display_mode, 'B');
    EXPECT_EQ(m.info_screens, 'N');
    EXPECT_EQ(mono.bells(), 1);
    EXPECT_EQ(scheme.normal, MONO_SCHEME.normal);
}

TEST(StartupScreens, ColourAnswerIsEchoedOverTheUnderscore) {
    test::ColourTerminal colour_terminal;
    test::ScriptedConsole console;
    console.type(" "
                 "n");
    Settings s;
    s.display_mode = 'X';
    EXPECT_THROW(startup_questions(s), test::ScriptExhausted);  // waits at the next question
    // The echo was cleared by then; the information question stands alone.
    EXPECT_EQ(console.text(16, 3, 50), "Do you want to see the information screens, Y/N? _");
    EXPECT_EQ(console.row(7), blank_row());
}

// Which rows of a page hold text, and that all of it starts at column 4.
std::set<int> text_rows() {
    std::set<int> rows;
    for (int r = 0; r < 24; ++r) {
        // Row 24 is left out of the loop because the prompt stands there, outside the page's
        // column rule.
        const std::string row = screen_model().text(r);
        if (row == blank_row()) continue;
        rows.insert(r);
        EXPECT_EQ(row.substr(0, 4), "    ") << "row " << r;
        EXPECT_NE(row[4], ' ') << "row " << r;
    }
    return rows;
}

TEST(StartupScreens, InformationPagesStayWithinTheirRows) {
    const std::set<int> page1_allowed = {2,  3,  4,  6,  7,  8,  9,  10, 11, 12,
                                         13, 14, 16, 17, 18, 19, 20, 21, 22};
    const std::set<int> page2_allowed = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 18};
    test::ScriptedConsole console;
    console.key(' ');
    EXPECT_THROW(show_info_screens(), test::ScriptExhausted);
    // The second page is on the screen, waiting for its key.
    for (int r : text_rows()) EXPECT_TRUE(page2_allowed.count(r)) << "page 2 row " << r;
    EXPECT_NE(console.row(14).find("FILE-INV.TLV"), std::string::npos);
    EXPECT_NE(console.text(24, 16, 48), std::string(48, ' '));
    // Every bit the "At" column of a report shows is explained there.
    const std::string at_column = console.row(11) + console.row(12);
    for (const char* bit : {"1 read only", "2 hidden", "4 system", "16 directory", "32 archive"})
        EXPECT_NE(at_column.find(bit), std::string::npos) << bit;

    test::ScriptedConsole first;
    EXPECT_THROW(show_info_screens(), test::ScriptExhausted);
    const std::set<int> rows = text_rows();
    for (int r : rows) EXPECT_TRUE(page1_allowed.count(r)) << "page 1 row " << r;
    EXPECT_TRUE(rows.count(2) && rows.count(6) && rows.count(16));

    test::ScriptedConsole both;
    both.keys({' ', ' '});
    show_info_screens();
    EXPECT_EQ(both.keys_left(), 0u);
    for (int r = 0; r < SCREEN_ROWS; ++r) EXPECT_EQ(both.row(r), blank_row());
}

TEST(StartupScreens, EscOnTheFirstPageSkipsTheSecond) {
    test::ScriptedConsole console;
    // The Space is there to be left over: one key remaining shows that the second page never
    // waited for it.
    console.keys({KEY_ESC_CODE, ' '});
    show_info_screens();
    EXPECT_EQ(console.keys_left(), 1u);
    for (int r = 0; r < SCREEN_ROWS; ++r) EXPECT_EQ(console.row(r), blank_row());
}

}  // namespace
}  // namespace talliver
