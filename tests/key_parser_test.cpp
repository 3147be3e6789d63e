/*
 * Feeds byte strings to the terminal key parser and compares the key codes that come out, then
 * checks the code page 437 conversions. A table of cases runs through decode, whose closing flush
 * settles a sequence left half done. Tests that look at the parser between bytes, or give it extra
 * sequences, drive feed and flush by hand. The code page tests call the conversions directly, in
 * both directions and down to plain ASCII.
 */
#include "platform/terminal/key_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/terminal/cp437.h"

namespace talliver {
namespace {

// Feeds the bytes, then lets the escape delay pass.
std::vector<int> decode(std::string_view bytes, bool utf8 = true) {
    KeyParser parser(utf8);
    std::vector<int> keys;
    for (char c : bytes) parser.feed(static_cast<std::uint8_t>(c), keys);
    parser.flush(keys);
    // This holds for sequences cut short as well: after a flush nothing may be left waiting.
    EXPECT_FALSE(parser.pending());
    return keys;
}

struct Case {
    const char* name;
    // A std::string and not a char pointer, so that a case can hold a NUL byte, as "NUL as ctrl-2"
    // does.
    std::string bytes;
    std::vector<int> keys;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class KeyDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoding, GivesPcKeyCodes) {
    const Case& c = GetParam();
    EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// The table writes F2 to F9 as F1 + 1 to F1 + 8, which needs consecutive codes; F10, F11 and F12
// go by their own names.
const int F1 = KEY_F1;
const int UP = KEY_UP;

// An ESC that starts no sequence is kept as key 27, but once [ or O has followed, an unfinished
// sequence gives no key: in ESC [ 1 ; ESC [ A the second ESC drops the first part and starts anew,
// so only UP comes out. In UTF-8, E2 95 94 is 0x2000 + 0x540 + 0x14 = U+2554, which is byte 201. A
// whole character with no match gives one REFUSED_KEY, while ED A0 80, an encoded surrogate, is
// refused byte by byte and gives three.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyDecoding,
    ::testing::Values(
        // plain keys and the control keys
        Case{"printable", "aZ 9~", {'a', 'Z', ' ', '9', '~'}},
        Case{"enter as CR and LF", "\r\n", {13, 13}},
        Case{"backspace as DEL and ^H", "\x7f\b", {8, 8}}, Case{"tab", "\t", {9}},
        Case{"ctrl-c is a key", "\x03", {3}}, Case{"ctrl-z is a key", "\x1a", {26}},
        Case{"NUL as ctrl-2", std::string("\0", 1), {0x103}}, Case{"lone ESC", "\x1b", {27}},
        Case{"two ESCs", "\x1b\x1b", {27, 27}},
        Case{"ESC then a letter keeps both", "\x1bN", {27, 'N'}},
        Case{"ESC then enter", "\x1b\r", {27, 13}},
        // cursor block, CSI and SS3 forms
        Case{"xterm arrows",
             "\x1b[A\x1b[B\x1b[D\x1b[C",
             {UP, KEY_DOWN, KEY_LEFT_CODE, KEY_RIGHT_CODE}},
        Case{"application arrows",
             "\x1bOA\x1bOB\x1bOD\x1bOC",
             {UP, KEY_DOWN, KEY_LEFT_CODE, KEY_RIGHT_CODE}},
        Case{"modified arrow", "\x1b[1;5A\x1b[1;2B", {UP, KEY_DOWN}},
        Case{"rxvt shifted arrows", "\x1b[a\x1b[b", {UP, KEY_DOWN}},
        Case{"home and end", "\x1b[H\x1b[F\x1bOH\x1bOF", {0x147, 0x14F, 0x147, 0x14F}},
        Case{"vt220 home end", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0x147, 0x14F, 0x147, 0x14F}},
        Case{"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x152, 0x153, 0x149, 0x151}},
        Case{"modified delete", "\x1b[3;5~", {0x153}},
        Case{"rxvt modifiers", "\x1b[5^\x1b[6$\x1b[2@", {0x149, 0x151, 0x152}},
        // function keys
        Case{"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F1, F1 + 1, F1 + 2, F1 + 3}},
        Case{"F1-F4 modified CSI", "\x1b[1;2P\x1b[1;5S", {F1, F1 + 3}},
        Case{"F1-F4 SS3 with modifier", "\x1bO2P", {F1}},
        Case{"F1-F5 vt220",
             "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
             {F1, F1 + 1, F1 + 2, F1 + 3, F1 + 4}},
        Case{"F6-F10",
             "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
             {F1 + 5, F1 + 6, F1 + 7, F1 + 8, KEY_F10}},
        Case{"F11 F12", "\x1b[23~\x1b[24~", {KEY_F11, KEY_F12}},
        Case{"linux console F1-F5",
             "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
             {F1, F1 + 1, F1 + 2, F1 + 3, F1 + 4}},
        Case{"keypad application mode", "\x1bOM\x1bOp\x1bOy\x1bOk", {13, '0', '9', '+'}},
        // unknown sequences are swallowed whole, what follows is kept
        Case{"unknown tilde number", "\x1b[99~x", {'x'}},
        Case{"SGR mouse report", "\x1b[<0;12;5Mx", {'x'}}, Case{"focus event", "\x1b[Ix", {'x'}},
        Case{"keypad 5", "\x1b[Ex\x1bOEy", {'x', 'y'}},
        Case{"intermediate bytes", "\x1b[1 qx", {'x'}},
        Case{"huge parameter", "\x1b[99999999999999~x", {'x'}},
        Case{"sequence cut by ESC", "\x1b[1;\x1b[A", {UP}},
        Case{"sequence cut by a control", "\x1b[1\r", {13}},
        Case{"incomplete at the delay", "\x1b[1;5", {}},
        Case{"incomplete SS3 at the delay", "\x1bO", {}},
        Case{"overlong sequence", "\x1b[" + std::string(100, '1') + "~x", {'x'}},
        // UTF-8 typed characters
        Case{"e acute", "\xc3\xa9", {0x82}}, Case{"box drawing typed", "\xe2\x95\x94", {201}},
        Case{"no such character", "\xe2\x82\xac", {REFUSED_KEY}},
        Case{"emoji", "\xf0\x9f\x98\x80", {REFUSED_KEY}},
        Case{"smiley is not ctrl-a", "\xe2\x98\xba", {REFUSED_KEY}},
        Case{"stray continuation", "\x80z", {REFUSED_KEY, 'z'}},
        Case{"overlong form", "\xc0\xaf", {REFUSED_KEY, REFUSED_KEY}},
        Case{"surrogate", "\xed\xa0\x80", {REFUSED_KEY, REFUSED_KEY, REFUSED_KEY}},
        Case{"broken off by a letter", "\xc3z", {REFUSED_KEY, 'z'}},
        Case{"broken off by ESC", "\xe2\x95\x1b[A", {REFUSED_KEY, UP}},
        Case{"cut at the delay", "\xe2\x95", {REFUSED_KEY}}),
    [](const ::testing::TestParamInfo<Case>& param) {
        // GoogleTest takes only letters, digits and underscores here and needs the names unique.
        // "ctrl-c is a key" becomes ctrl_c_is_a_key, and two names that differ only in punctuation
        // would clash.
        std::string name;
        for (const char* p = param.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

// Until more bytes or a flush arrive, 0x1b may be the Esc key or the start of a sequence, so feed
// gives no key and pending() reports the wait. The final A completes the arrow without a flush.
TEST(KeyParser, HoldsAnEscapeUntilTheDelayOrTheRest) {
    KeyParser parser;
    std::vector<int> keys;
    parser.feed(0x1b, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(parser.pending());
    parser.feed('[', keys);
    parser.feed('A', keys);
    EXPECT_EQ(keys, std::vector<int>{UP});
    EXPECT_FALSE(parser.pending());

    // A sequence split across reads still decodes.
    keys.clear();
    const std::string f5 = "\x1b[15~";
    for (char c : f5) parser.feed(static_cast<std::uint8_t>(c), keys);
    EXPECT_EQ(keys, std::vector<int>{F1 + 4});
}

// The two bytes that make one 0x82 in UTF-8 mode give two refusals here, while the arrow sequence
// decodes as before.
TEST(KeyParser, EightBitBytesAreRefusedWithoutUtf8) {
    EXPECT_EQ(decode("\xc3\xa9", /*utf8=*/false), (std::vector<int>{REFUSED_KEY, REFUSED_KEY}));
    EXPECT_EQ(decode("\x1b[A", /*utf8=*/false), std::vector<int>{UP});
}

// Registered sequences are matched ahead of the built-in ones. ESC O Z would already be a full SS3
// sequence, so the parser has to wait for the second Z while a registered one can still match.
// Byte 0x7f still gives key 8 because its registration is ignored.
TEST(KeyParser, TerminalSequencesWinAndMayBeLonger) {
    KeyParser parser;
    parser.add_sequence("\x1b[A", KEY_F12);   // overrides the built-in form
    parser.add_sequence("\x1bOZZ", KEY_INS);  // longer than the grammar's SS3
    parser.add_sequence("\x7f", KEY_DEL);     // single bytes are not taken
    std::vector<int> keys;
    for (char c : std::string_view("\x1b[A\x1bOZZ\x7f"))
        parser.feed(static_cast<std::uint8_t>(c), keys);
    parser.flush(keys);
    EXPECT_EQ(keys, (std::vector<int>{KEY_F12, KEY_INS, 8}));
}

TEST(KeyParser, TerminfoCapabilitiesCoverEveryExtendedKey) {
    std::vector<int> codes;
    for (const TerminfoKey& k : terminfo_keys()) codes.push_back(k.key);
    for (int key : {KEY_UP, KEY_DOWN, KEY_LEFT_CODE, KEY_RIGHT_CODE, KEY_HOME_CODE, KEY_END_CODE,
                    KEY_PGUP, KEY_PGDN, KEY_INS, KEY_DEL, KEY_F1, KEY_F10, KEY_F11, KEY_F12})
        EXPECT_NE(std::find(codes.begin(), codes.end(), key), codes.end()) << std::hex << key;
}

TEST(Cp437, GlyphsOfTheFrameAndTheWayBack) {
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    EXPECT_EQ(cp437_to_unicode('A'), U'A');
    EXPECT_EQ(cp437_to_unicode(201), U'\u2554');
    EXPECT_EQ(cp437_to_unicode(205), U'\u2550');
    EXPECT_EQ(cp437_to_unicode(187), U'\u2557');
    EXPECT_EQ(cp437_to_unicode(186), U'\u2551');
    EXPECT_EQ(cp437_to_unicode(200), U'\u255A');
    EXPECT_EQ(cp437_to_unicode(188), U'\u255D');
    EXPECT_EQ(cp437_to_unicode(249), U'\u2219');
    EXPECT_EQ(cp437_to_unicode(1), U'\u263A');
    EXPECT_EQ(cp437_to_unicode(127), U'\u2302');
    // Every byte from 128 up is a distinct character that maps back to itself.
    for (int ch = 0x80; ch <= 0xFF; ++ch)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(ch))), ch) << ch;
    // Bytes below 128 are not found on the way back, not even 'A', so a caller must handle ASCII
    // itself. This also keeps a typed U+263A, glyph 1, from turning into ctrl-a, as the smiley
    // case in the key table expects.
    for (int ch = 0; ch < 0x80; ++ch)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(ch))), -1) << ch;
}

TEST(Cp437, AsciiStandInsArePrintable) {
    for (int ch = 0; ch <= 0xFF; ++ch) {
        char a = cp437_to_ascii(static_cast<std::uint8_t>(ch));
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << ch;
        if (ch >= 0x20 && ch < 0x7F) {
            EXPECT_EQ(a, ch);
        }
    }
    EXPECT_EQ(cp437_to_ascii(201), '+');
    EXPECT_EQ(cp437_to_ascii(205), '=');
    EXPECT_EQ(cp437_to_ascii(186), '|');
    EXPECT_EQ(cp437_to_ascii(0x82), 'e');
}

}  // namespace
}  // namespace talliver
