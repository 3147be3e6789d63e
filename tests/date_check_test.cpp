#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "shell/date_check.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

TEST(DateCheck, SystemDateOutside1980IsTakenAsItIs) {
    struct Case {
        int year, month, day;
        const char* want;
    };
    // No keys are scripted, so asking for the date would throw. The year keeps its last two
    // digits: 2003 gives 03.
    for (Case c : {Case{1989, 3, 7, "03/07/89"}, Case{2015, 12, 31, "12/31/15"},
                   Case{2003, 1, 9, "01/09/03"}, Case{2099, 10, 10, "10/10/99"}}) {
        SCOPED_TRACE(c.want);
        test::ScriptedConsole console;
        char date_text[9] = {};
        check_date(dos::DosDate{c.year, c.month, c.day}, date_text);
        EXPECT_STREQ(date_text, c.want);
        EXPECT_EQ(console.row(1), std::string(80, ' ')) << "nothing is shown";
        EXPECT_EQ(console.row(4), std::string(80, ' '));
    }
}

TEST(DateCheck, In1980TheDateIsAskedForWithEachPlaceFiltered) {
    test::ScriptedConsole console;
    // 3 refused as first month digit; after 1, 3 refused and 2 taken.
    console.type("3"
                 "1"
                 "3"
                 "2");
    char date_text[9] = {};
    // Four keys give two accepted digits, so the call stops at the first day digit with the field
    // half filled.
    EXPECT_THROW(check_date(dos::DosDate{1980, 1, 1}, date_text), test::ScriptExhausted);
    EXPECT_EQ(console.bells(), 2);
    EXPECT_EQ(console.text(4, 2, 61),
              "Your system date is 1/1/1980, please enter the current date: ");
    EXPECT_EQ(console.text(6, 2, 66),
              "An accurate current date is necessary for the diskette inventory. ");
    EXPECT_EQ(console.text(1, 69, 8), "12/DD/YY");
    EXPECT_EQ(console.cursor_row(), 1);
    EXPECT_EQ(console.cursor_col(), 72);
    EXPECT_EQ(std::string(date_text, 3), "12/");
}

TEST(DateCheck, SixDigitsGiveTheDateAndTheQuestionIsErased) {
    struct Case {
        const char* keys;
        const char* want;
        int bells;
    };
    // Refused on the way: ENTER, ESC, BACKSPACE, a letter. Years 00 to 79
    // are this century's.
    for (Case c : {Case{"093089", "09/30/89", 0}, Case{"0930\r\x1b\bx89", "09/30/89", 4},
                   Case{"010227", "01/02/27", 0}, Case{"123100", "12/31/00", 0},
                   Case{"0101x79", "01/01/79", 1}, Case{"023189", "02/31/89", 0},
                   Case{"000080", "00/00/80", 0}, Case{"09323199", "09/31/99", 2},
                   Case{"139521999", "12/19/99", 3}}) {
        SCOPED_TRACE(testing::Message() << "keys " << testing::PrintToString(c.keys));
        test::ScriptedConsole console;
        console.type(c.keys);
        char date_text[9] = {};
        check_date(dos::DosDate{1980, 1, 1}, date_text);
        EXPECT_STREQ(date_text, c.want) << c.keys;
        EXPECT_EQ(console.bells(), c.bells) << c.keys;
        EXPECT_EQ(console.keys_left(), 0u) << c.keys;
        EXPECT_EQ(console.text(1, 69, 8), c.want);
        EXPECT_EQ(console.text(4, 0, 80), std::string(80, ' '));
        EXPECT_EQ(console.text(6, 0, 80), std::string(80, ' '));
    }
}

TEST(DateCheck, AQuestionLongerThanSixtyColumnsIsErasedWhole) {
    // With 12/31 in place of 1/1 the 61-character question grows to 63, so an erase of fixed
    // length could leave its tail. A date in 1979 is asked about too.
    for (dos::DosDate d :
         {dos::DosDate{1980, 12, 31}, dos::DosDate{1980, 10, 5}, dos::DosDate{1979, 12, 31}}) {
        test::ScriptedConsole console;
        console.type("093089");
        char date_text[9] = {};
        check_date(d, date_text);
        EXPECT_STREQ(date_text, "09/30/89");
        EXPECT_EQ(console.text(4, 0, 80), std::string(80, ' ')) << d.month << "/" << d.day;
        EXPECT_EQ(console.text(6, 0, 80), std::string(80, ' '));
    }
}

}  // namespace
}  // namespace talliver
