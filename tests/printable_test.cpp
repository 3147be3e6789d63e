#include "console/printable.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cwchar>
#include <string>

#include "find/find_line.h"
#include "site/site_text.h"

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

// Whether text decodes as UTF-8 by the C library's own decoder, holding no
// control character: no C0 (NUL included), DEL or C1.
bool well_formed_without_controls(const std::string& text) {
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8 == nullptr) return false;
    const locale_t before = uselocale(utf8);
    std::mbstate_t state{};
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size();) {
        wchar_t code = 0;
        const std::size_t n = std::mbrtowc(&code, text.data() + at, text.size() - at, &state);
        if (n == 0 || n > 4) {
            ok = false;  // NUL, or no character at all
            break;
        }
        ok = !(code < 0x20 || (code >= 0x7F && code <= 0x9F));
        at += n;
    }
    uselocale(before);
    freelocale(utf8);
    return ok;
}

// A long name meets one rule wherever it goes: the reports and the export
// (escaped_name), the commands' messages (terminal_safe), the site's data
// (append_site_utf8) and the find lines. A control (C0, DEL, C1) or a byte
// that is no part of a well-formed character never gets through; each sink
// marks it in its own way, and well-formed text stays as it is.
TEST(LongNameSinks, NoControlOrBadByteReachesAnySink) {
    struct Case {
        std::string bytes;
        std::string escaped;  // reports, the export
        std::string site;     // U+FFFD shown as "?"
        std::string find;
    };
    using namespace std::string_literals;
    const std::string GOOD = "\xC2\xA0"
                             "Caf\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80";
    const Case cases[] = {
        {"a\x01"
         "b",
         "a\\x01b", "a?b", "a_b"},                 // C0
        {"a\0b"s, "a\\x00b", "a?b", "a_b"},        // NUL
        {"a\x7F", "a\\x7F", "a?", "a_"},           // DEL
        {"\x1B[2J", "\\x1B[2J", "?[2J", "_[2J"},   // ESC
        {"a\xC2\x80", "a\\xC2\\x80", "a?", "a_"},  // U+0080, the first C1
        {"\xC2\x9B"
         "2J",
         "\\xC2\\x9B"
         "2J",
         "?2J", "_2J"},                            // CSI in UTF-8
        {"\xC2\x9F.", "\\xC2\\x9F.", "?.", "_."},  // U+009F, the last C1
        {"\x9B"
         "2J",
         "\\x9B"
         "2J",
         "?2J", "_2J"},                                                // a lone 9Bh
        {"\xC0\xAF", "\\xC0\\xAF", "??", "__"},                        // overlong "/"
        {"\xC0\x80", "\\xC0\\x80", "??", "__"},                        // overlong NUL
        {"\xE0\x80\xAF", "\\xE0\\x80\\xAF", "???", "___"},             // overlong in three
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "???", "___"},             // a lone surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "????", "____"},  // past U+10FFFF
        {"cut \xE2\x82", "cut \\xE2\\x82", "cut ??", "cut __"},        // cut at the end
        {"\xE2\x82x", "\\xE2\\x82x", "??x", "__x"},                    // cut inside
        {"Latin\xE9-1", "Latin\\xE9-1", "Latin?-1", "Latin_-1"},       // a Latin-1 byte
        {GOOD, GOOD, GOOD, GOOD},  // no-break space, accents, CJK, an emoji
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const std::string escaped = escaped_name(c.bytes);
        EXPECT_EQ(escaped, c.escaped);
        EXPECT_TRUE(well_formed_without_controls(escaped));

        const std::string shown = terminal_safe(c.bytes);
        EXPECT_TRUE(well_formed_without_controls(shown)) << shown;

        std::string site;
        append_site_utf8(site, c.bytes);
        EXPECT_TRUE(well_formed_without_controls(site));
        for (std::size_t at; (at = site.find("\xEF\xBF\xBD")) != std::string::npos;)
            site.replace(at, 3, "?");
        EXPECT_EQ(site, c.site);

        char line[FIND_LINE_MAX];
        const char* end =
            put_find_line(line, {"DISK", "\\", "README  .TXT", 12, " 1/02/27", "12:00a", c.bytes});
        const std::string text(static_cast<const char*>(line), end);
        const std::string find = text.substr(text.rfind('\t') + 1);
        EXPECT_EQ(find, c.find + "\n");
        EXPECT_TRUE(well_formed_without_controls(find.substr(0, find.size() - 1)));
    }
}

}  // namespace
}  // namespace talliver
