/*
 * Runs printable_fit over a table of texts and widths, checking that bytes the screen cannot show
 * become "_" and that long text is cut to the width.
 */
#include "console/printable.h"

#include <gtest/gtest.h>

namespace talliver {
namespace {

TEST(Printable, HostTextReachesTheScreenPrintableAndWithinItsRoom) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string shown;
    };
    // Width 20 leaves 17 characters beside the three dots, 8 in front and 9 behind; width 21
    // leaves 18, 9 on each side.
    for (const Case& c : {
             Case{"GAMES3.IMG", 20, "GAMES3.IMG"},
             Case{"Caf\xc3\xa9.img", 20, "Caf_.img"},      // one "_" for a whole UTF-8 character
             Case{"tab\there\x7f\x01", 20, "tab_here__"},  // control bytes and DEL
             Case{"\xe2\x82\xac\xff", 20, "__"},           // a 3-byte character, a stray byte
             Case{"0123456789", 10, "0123456789"},
             Case{"Flight Simulator disk 12 of 30.img", 20, "Flight S...of 30.img"},
             Case{"Flight Simulator disk 12 of 30.img", 21, "Flight Si...of 30.img"},
             Case{"abcdef", 3, "abc"},
             Case{"abcdef", 0, ""},
         }) {
        const std::string shown = printable_fit(c.text, c.width);
        EXPECT_EQ(shown, c.shown) << c.text;
        EXPECT_LE(shown.size(), c.width);
    }
}

}  // namespace
}  // namespace talliver
