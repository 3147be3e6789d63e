#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/entry_fields.h"
#include "console/keys.h"
#include "console/screen.h"
#include "tests/support/scripted_console.h"

namespace talliver {
namespace {

constexpr int BS = KEY_BACKSPACE_CODE;
constexpr int CR = KEY_ENTER_CODE;
constexpr int ESC = KEY_ESC_CODE;

// The console member is constructed before the constructor body runs, so the scripted screen
// already exists when the global scheme is set. The field functions take no console argument, so
// one of these must be alive before any of them is called.
struct Colour {
    test::ScriptedConsole console;
    Colour() { scheme = COLOR_SCHEME; }
};

// One run of a field's engine on a drawn field: the keys, then what the
// buffer holds, what the field's cells show, where the cursor stands.
struct EngineCase {
    // Must end the entry, by ENTER, ESC, a filling asterisk or the last place; otherwise the
    // engine asks for one more key and the case fails with an exception.
    std::vector<int> keys;
    std::string buffer;  // the first width characters
    std::string cells;   // the field's cells after the entry
    int cursor_col;      // offset from the field's first column
    EntryEnd end;
    int bells = 0;
    // Keys still queued after the entry ended, which shows that a full field returns at once and
    // leaves the next key for whoever reads after it.
    std::size_t keys_left = 0;
};

// offer: a value offered in the field (take_offered_entry), empty for none.
void run_engine_cases(const EntryField& field, char initial, const std::vector<EngineCase>& cases,
                      std::string_view offer = {}) {
    // The console is rebuilt for each case, so bells and unread keys count from zero and no cell
    // survives from the case before.
    for (const EngineCase& k : cases) {
        SCOPED_TRACE(k.buffer);
        Colour colour;
        test::ScriptedConsole& c = colour.console;
        for (int key : k.keys) c.key(key);
        // Has to be larger than the widest field, since buffer[field.width] is read below; the
        // path fields take 52 places.
        char buffer[64];
        std::memset(buffer, 'S', sizeof buffer);  // sentinels past the width
        // Only the field's own width gets the initial fill. Places the entry never touches keep
        // it, which is why the expected buffers contain blanks for some fields and NULs for
        // others.
        std::memset(buffer, initial, static_cast<std::size_t>(field.width));
        draw_entry_field(field);
        EntryResult r = take_offered_entry(field, buffer, offer);
        EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(field.width)), k.buffer);
        // The engine stores characters without a terminator, so the byte just past the width must
        // still be the sentinel. Terminating the string is left to the enter_ functions.
        EXPECT_EQ(buffer[field.width], 'S');
        EXPECT_EQ(c.text(field.row, field.col, field.width), k.cells);
        EXPECT_EQ(c.cursor_row(), field.row);
        EXPECT_EQ(c.cursor_col(), field.col + k.cursor_col);
        EXPECT_EQ(static_cast<int>(r.end), static_cast<int>(k.end));
        EXPECT_EQ(c.bells(), k.bells);
        EXPECT_EQ(c.keys_left(), k.keys_left);
    }
}

// Puts the characters of the text first and the special keys after them. Special keys are ints
// because codes such as 0x148 do not fit in a char.
std::vector<int> keys_of(std::string_view text, std::initializer_list<int> more = {}) {
    std::vector<int> keys(text.begin(), text.end());
    keys.insert(keys.end(), more);
    return keys;
}

TEST(FilePatternField, SpecialKeysKeepTheNameDotExtensionForm) {
    using E = EntryEnd;
    run_engine_cases(
        FILE_PATTERN_FIELD, ' ',
        {
            {keys_of("AB", {CR}), "AB      .   ", "AB      .___", 9, E::enter},
            {keys_of("ab.C", {CR}), "AB??????.C  ", "AB??????.C__", 10, E::enter},
            {keys_of("**"), "????????.???", "????????.___", 9, E::enter},
            {keys_of("A*", {CR}), "A???????.   ", "A???????.___", 9, E::enter},
            {keys_of("readme", {CR}), "README  .   ", "README  .___", 9, E::enter},
            // The eighth name character brings the full stop; the twelfth ends.
            {keys_of("ABCDEFGHIJKL"), "ABCDEFGH.IJK", "ABCDEFGH.IJK", 12, E::full, 0, 1},
            {keys_of("A..", {CR}), "A???????.   ", "A???????.___", 9, E::enter, 1},
            {keys_of("A.X", {BS, 'Y', CR}), "A???????.Y  ", "A???????.Y__", 10, E::enter},
            {keys_of("", {BS, CR}), "        .   ", "        .___", 9, E::enter, 1},
            {keys_of("A+,/:;=[]\\\"~", {KEY_UP, KEY_F1, CR}), "A       .   ", "A       .___", 9,
             E::enter, 13},
            {keys_of("AB", {ESC}), "AB          ", "AB__________", 2, E::escape},
            // BACKSPACE over the automatic full stop: ENTER brings it back ...
            {keys_of("ABCDEFGH", {BS, CR}), "ABCDEFGH.   ", "ABCDEFGH.___", 9, E::enter},
            // ... and so does a character, which goes on into the extension.
            {keys_of("ABCDEFGH", {BS, 'T', 'X', 'T'}), "ABCDEFGH.TXT", "ABCDEFGH.TXT", 12, E::full},
            {keys_of("ABCDEFGH", {BS, '.', 'E', CR}), "ABCDEFGH.E  ", "ABCDEFGH.E__", 10, E::enter},
            {keys_of("ABCDEFGH", {BS, '*'}), "ABCDEFGH.???", "ABCDEFGH.___", 9, E::enter},
            {keys_of("ABCDEFGH", {BS, BS, 'X', CR}), "ABCDEFGX.   ", "ABCDEFGX.___", 9, E::enter},
        });
}

TEST(FilePatternField, CaptionsWhileTypingAndAllErasedAtTheEnd) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    char pattern[13];
    c.type("ab");
    // No ending key is queued, so the throw leaves the screen as it stood in mid-entry, before the
    // function could erase the captions.
    EXPECT_THROW(enter_file_pattern(pattern), test::ScriptExhausted);
    EXPECT_EQ(c.text(17, 49, 15), "Enter File Name");
    EXPECT_EQ(c.text(18, 41, 30), "Wildcards ? and * are optional");
    EXPECT_EQ(c.attr(17, 49), COLOR_SCHEME.box_prompt);
    EXPECT_EQ(c.text(11, 51, 12), "AB__________");
    EXPECT_EQ(c.attr(11, 51), COLOR_SCHEME.normal);

    // The aborted call left "AB" in the cells, yet the result is not "ABAB": each call starts on
    // an empty field.
    c.type("ab\r");
    enter_file_pattern(pattern);
    EXPECT_STREQ(pattern, "AB      .   ");
    EXPECT_EQ(c.text(11, 51, 12), std::string(12, ' '));
    EXPECT_EQ(c.text(17, 49, 15), std::string(15, ' '));
    EXPECT_EQ(c.text(18, 41, 30), std::string(30, ' '));
    EXPECT_EQ(c.attr(18, 41), COLOR_SCHEME.normal);

    c.key(ESC);
    enter_file_pattern(pattern);
    // ESC is reported through the first character of the result, so callers must test it before
    // using the pattern.
    EXPECT_EQ(pattern[0], ESC);
}

TEST(DiskPatternField, AsteriskFillsWithQuestionMarksAndTheNameIsUpperCased) {
    using E = EntryEnd;
    // Unlike the file pattern, this engine keeps the case as typed and draws the question marks an
    // asterisk brings, so the cursor ends at 11. The full stop is refused with a bell, as there is
    // no extension to move on to.
    run_engine_cases(DISK_PATTERN_FIELD, ' ',
                     {
                         {keys_of("a*"), "a??????????", "a??????????", 11, E::enter},
                         {keys_of("DISK", {CR}), "DISK       ", "DISK_______", 4, E::enter},
                         {keys_of("D?SK.", {CR}), "D?SK       ", "D?SK_______", 4, E::enter, 1},
                         {keys_of("ABCDEFGHIJKL"), "ABCDEFGHIJK", "ABCDEFGHIJK", 11, E::full, 0, 1},
                     });

    Colour colour;
    test::ScriptedConsole& c = colour.console;
    char pattern[12];
    c.type("a*");
    enter_disk_pattern(pattern);
    EXPECT_STREQ(pattern, "A??????????");
    EXPECT_EQ(c.text(17, 49, 15), std::string(15, ' '));
    EXPECT_EQ(c.text(11, 51, 11), std::string(11, ' '));
    c.type("data\r");
    enter_disk_pattern(pattern);
    EXPECT_STREQ(pattern, "DATA       ");
    c.type("x").key(ESC);
    enter_disk_pattern(pattern);
    EXPECT_EQ(pattern[0], ESC);
}

TEST(DiskNameField, TakesNameCharsUpperCasedAndRefusesWildcards) {
    using E = EntryEnd;
    // Untouched places stay NUL, but BACKSPACE stores a blank: after "ABC" and three erasures the
    // buffer holds three blanks and eight NULs. The fourth BACKSPACE finds nothing to erase and
    // rings. In the second case all fourteen characters are refused, one bell each.
    run_engine_cases(
        DISK_NAME_FIELD, '\0',
        {
            {keys_of("a*", {CR}), std::string("A") + std::string(10, '\0'), "A__________", 1,
             E::enter, 1},
            {keys_of(",./:?*+=;[]\\\"~", {CR}), std::string(11, '\0'), "___________", 0, E::enter,
             14},
            {keys_of("ABC", {BS, BS, BS, BS, CR}), std::string(11, '\0').replace(0, 3, "   "),
             "___________", 0, E::enter, 1},
            {keys_of("my disk 1234"), "MY DISK 123", "MY DISK 123", 11, E::full, 0, 1},
        });
}

TEST(DiskNameField, BoxCaptionsByModeResultFormAndErasing) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    char name[12];
    // The script is empty, so the call throws at its first read, with the box drawn and the cursor
    // on the first place.
    EXPECT_THROW(enter_disk_name(name, /*no_label=*/true), test::ScriptExhausted);
    EXPECT_EQ(c.text(16, 35, 38), "  No disk volume label (name) found   ");
    EXPECT_EQ(c.text(17, 35, 38), "Always use the same name for this disk");
    EXPECT_EQ(c.text(18, 35, 38), "     Enter disk name for inventory    ");
    EXPECT_EQ(c.attr(16, 35), COLOR_SCHEME.box_text);
    EXPECT_EQ(c.text(13, 50, 11), "___________");
    EXPECT_EQ(c.cursor_row(), 13);
    EXPECT_EQ(c.cursor_col(), 50);

    // The box from the aborted call is still on this console, so blank cells here mean that a call
    // with no_label false clears the area itself rather than merely not drawing.
    EXPECT_THROW(enter_disk_name(name, /*no_label=*/false), test::ScriptExhausted);
    EXPECT_EQ(c.text(16, 35, 38), std::string(38, ' '));
    EXPECT_EQ(c.attr(16, 35), COLOR_SCHEME.normal);

    c.type("backup\r");
    enter_disk_name(name, /*no_label=*/true);
    EXPECT_STREQ(name, "BACKUP     ");
    // After a normal return both the box and the field must be gone, whatever was shown during the
    // entry.
    for (int row = 16; row <= 18; ++row) EXPECT_EQ(c.text(row, 35, 38), std::string(38, ' '));
    EXPECT_EQ(c.text(13, 50, 11), std::string(11, ' '));

    c.key(CR);
    enter_disk_name(name, /*no_label=*/true);
    EXPECT_STREQ(name, "           ");  // an empty name is accepted as 11 blanks

    c.type("ab").key(ESC);
    enter_disk_name(name, /*no_label=*/false);
    EXPECT_EQ(name[0], ESC);
    // The terminator is written after ESC too, so the array is a proper string on either way out.
    EXPECT_EQ(name[11], '\0');
}

// A changer's unlabelled medium is offered under its file's name: ENTER takes
// it, the first character typed replaces it, BACKSPACE clears it.
TEST(DiskNameField, AnOfferedNameIsTakenWithEnterAndReplacedByTyping) {
    using E = EntryEnd;
    const std::string none(11, '\0');
    // The cursor stays on the first place while the offer stands, so taking it with ENTER ends at
    // offset 0, not 6. The first BACKSPACE clears the whole offer silently and only the second one
    // rings. After ESC the buffer is empty although the cells still show the offered name.
    run_engine_cases(
        DISK_NAME_FIELD, '\0',
        {
            {{CR}, std::string("GAMES2") + std::string(5, '\0'), "GAMES2_____", 0, E::enter},
            {keys_of("x", {CR}), std::string("X") + std::string(10, '\0'), "X__________", 1,
             E::enter},
            {{BS, CR}, none, "___________", 0, E::enter},
            {{BS, BS, CR}, none, "___________", 0, E::enter, 1},  // nothing to clear
            {keys_of("?", {0x148, CR}), std::string("GAMES2") + std::string(5, '\0'), "GAMES2_____",
             0, E::enter, 2},  // refused keys leave the offer
            {{ESC}, none, "GAMES2_____", 0, E::escape},
            {keys_of("abcdefghijk"), "ABCDEFGHIJK", "ABCDEFGHIJK", 11, E::full},
        },
        "GAMES2");

    Colour colour;
    char name[12];
    // Queued ahead of the ENTER, so these checks see the offer while the field is waiting; once
    // enter_disk_name returns, the cells are blank again.
    colour.console.then([&] {
        EXPECT_EQ(colour.console.text(13, 50, 11), "GAMES2_____");
        EXPECT_EQ(colour.console.attr(13, 50), COLOR_SCHEME.normal);
        EXPECT_EQ(colour.console.cursor_col(), 50);
    });
    colour.console.key(CR);
    enter_disk_name(name, /*no_label=*/true, "GAMES2");
    EXPECT_STREQ(name, "GAMES2     ");
    EXPECT_EQ(colour.console.text(13, 50, 11), std::string(11, ' '));
}

TEST(PathFields, UpperCasePathCharsAndEndOnThe52ndCharacter) {
    using E = EntryEnd;
    // Three characters of drive and root plus 49 give exactly the field's 52 places, so the X
    // added below has to remain unread.
    const std::string path52 = "C:\\" + std::string(49, 'P');
    std::string lower52 = path52;
    // std::tolower is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& ch : lower52) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const EntryField* field : {&INVENTORY_PATH_FIELD, &CONFIG_PATH_FIELD}) {
        // Built by count, because a literal would end at its first NUL. In the second case the
        // refused full stop leaves seven characters, and nul.substr(7) supplies the other 45
        // places.
        std::string nul(52, '\0');
        run_engine_cases(*field, '\0',
                         {
                             {keys_of(lower52 + "X"), path52, path52, 52, E::full, 0, 1},
                             {keys_of("c:\\da.ta", {CR}), std::string("C:\\DATA") + nul.substr(7),
                              "C:\\DATA" + std::string(45, '_'), 7, E::enter, 1},
                             {keys_of("", {BS, CR}), nul, std::string(52, '_'), 0, E::enter, 1},
                         });
    }
}

TEST(InventoryPath, CaptionThenEnterAtTheStartAndEscBeginAgain) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    char path[53];
    // Four attempts in one script: ENTER on an empty field, ESC after "ab", ENTER after erasing
    // the only character, and finally a real path. The first three must not return, which the
    // result and the empty key queue confirm together.
    c.key(CR).type("ab").keys({ESC}).type("a").keys({BS, CR}).type("b:\\").key(CR);
    enter_inventory_path(path);
    // The path ends after its last typed character instead of being padded to the width, as the
    // names and patterns are.
    EXPECT_STREQ(path, "B:\\");
    EXPECT_EQ(c.keys_left(), 0u);
    EXPECT_EQ(c.text(4, 3, 62), "Enter the path for storing the inventory files (B:, C:\\DATA): ");
    EXPECT_EQ(c.attr(4, 3), COLOR_SCHEME.normal);
    // ESC redrew the field, so nothing of "AB" is left.
    EXPECT_EQ(c.text(6, 8, 52), "B:\\" + std::string(49, '_'));
    EXPECT_EQ(c.attr(6, 8), COLOR_SCHEME.normal);
}

TEST(ConfigPath, OneCharacterBackspaceEnterLeavesThePathUnchanged) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    char path[53] = "C:\\OLD";
    c.type("x").keys({BS, CR});
    // False means that the caller's path was not touched. An entry erased to nothing counts as no
    // change, so it cannot blank a path that is already set.
    EXPECT_FALSE(enter_config_path(path));
    EXPECT_STREQ(path, "C:\\OLD");
    EXPECT_EQ(c.cursor_row(), 11);
    EXPECT_EQ(c.cursor_col(), 5);
    EXPECT_EQ(c.text(11, 5, 52), std::string(52, '_'));
    EXPECT_EQ(c.attr(11, 5), COLOR_SCHEME.selected);

    // Valid characters typed before ESC are dropped as well; the new path is copied over the old
    // one only when ENTER accepts it.
    c.type("d:\\x").key(ESC);
    EXPECT_FALSE(enter_config_path(path));
    EXPECT_STREQ(path, "C:\\OLD");

    c.type("c:\\data\\\r");
    EXPECT_TRUE(enter_config_path(path));
    // The trailing backslash is kept as typed.
    EXPECT_STREQ(path, "C:\\DATA\\");
    EXPECT_EQ(c.attr(11, 5), COLOR_SCHEME.selected);
}

TEST(DescriptionField, AsTypedInBoxEntryAndEscStartsAgain) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    char description[31];
    c.type("Old");
    // Stops with three characters typed. The box is 32 columns wide with a blank on each side of
    // the 30 places, so the field starts at column 42 and the cursor stands at 45.
    EXPECT_THROW(enter_disk_description(description), test::ScriptExhausted);
    EXPECT_EQ(c.text(17, 41, 32), " Old___________________________ ");
    EXPECT_EQ(c.text(18, 41, 32), "     Enter Disk Description     ");
    EXPECT_EQ(c.attr(17, 42), COLOR_SCHEME.box_entry);
    EXPECT_EQ(c.attr(18, 41), COLOR_SCHEME.box_entry);
    EXPECT_EQ(c.cursor_col(), 45);

    // ESC discards "junk" and the entry goes on within the same call. The comma is refused,
    // leaving "Tax 1989 (q1)", and three erasures cut that to ten characters, which are padded
    // with twenty blanks.
    c.type("junk").key(ESC).type("Tax, 1989 (q1)").keys({BS, BS, BS, CR});
    enter_disk_description(description);
    EXPECT_EQ(std::string(description), "Tax 1989 (" + std::string(20, ' '));
    EXPECT_EQ(c.bells(), 1);  // the comma
    EXPECT_EQ(c.text(17, 41, 32), std::string(32, ' '));
    EXPECT_EQ(c.text(18, 41, 32), std::string(32, ' '));
    EXPECT_EQ(c.attr(17, 41), COLOR_SCHEME.normal);

    c.key(CR);
    enter_disk_description(description);
    EXPECT_EQ(std::string(description), std::string(30, ' '));

    // The thirtieth character ends the entry without ENTER, so one of the 31 stays queued.
    c.type(std::string(31, 'd'));
    enter_disk_description(description);
    EXPECT_EQ(std::string(description), std::string(30, 'd'));
    EXPECT_EQ(c.keys_left(), 1u);
}

TEST(DateField, EachPlaceTakesOnlyItsDigitsAndTheSlashesComeByThemselves) {
    Colour colour;
    test::ScriptedConsole& c = colour.console;
    char date[9];
    c.type("3").keys({BS, CR, ESC, KEY_UP}).type("1").type("3").type("2");
    EXPECT_THROW(enter_date(date), test::ScriptExhausted);
    EXPECT_EQ(c.bells(), 6);
    EXPECT_EQ(c.text(1, 69, 8), "12/DD/YY");
    EXPECT_EQ(c.cursor_col(), 72);

    c.type("0930").key(KEY_UP).type("89");
    enter_date(date);
    EXPECT_STREQ(date, "09/30/89");
    EXPECT_EQ(c.text(1, 69, 8), "09/30/89");
    EXPECT_EQ(c.bells(), 7);  // the arrow

    // The filter is per place only.
    for (auto [typed, want] : {std::pair{"023189", "02/31/89"}, std::pair{"000080", "00/00/80"}}) {
        c.type(typed);
        enter_date(date);
        EXPECT_STREQ(date, want);
    }
}

// Whatever arrives, a field stores only what it accepts and writes only
// inside its width.
TEST(EntryEngine, NoFieldWritesOutsideItsWidthOrStoresARefusedCharacter) {
    // The predicate must accept whatever may legally be in the buffer at any moment, including the
    // initial fill: NUL, blanks or the letters of the date template. The disk pattern also allows
    // lower case, because its engine does not convert.
    struct Field {
        const EntryField* field;
        bool (*valid)(int ch);
    };
    const Field fields[] = {
        {&INVENTORY_PATH_FIELD,
         [](int ch) { return ch == 0 || (is_path_char(ch) && !(ch >= 'a' && ch <= 'z')); }},
        {&CONFIG_PATH_FIELD,
         [](int ch) { return ch == 0 || (is_path_char(ch) && !(ch >= 'a' && ch <= 'z')); }},
        {&DISK_PATTERN_FIELD, [](int ch) { return is_name_char(ch) || ch == '?'; }},
        {&FILE_PATTERN_FIELD,
         [](int ch) {
             return (is_name_char(ch) && !(ch >= 'a' && ch <= 'z')) || ch == '?' || ch == '.';
         }},
        {&DISK_NAME_FIELD,
         [](int ch) { return ch == 0 || (is_name_char(ch) && !(ch >= 'a' && ch <= 'z')); }},
        {&DESCRIPTION_FIELD, [](int ch) { return ch == 0 || is_name_char(ch); }},
        {&DATE_FIELD,
         [](int ch) {
             return (ch >= '0' && ch <= '9') || ch == '/' || ch == 'M' || ch == 'D' || ch == 'Y';
         }},
    };
    unsigned seed = 12345;
    // A linear congruential generator with a fixed seed, so a failing run repeats exactly.
    // Unsigned arithmetic wraps by definition, and the result is taken from the higher bits,
    // giving 0 to 32767. The seed carries on across runs and fields, so they do not all get the
    // same keys.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (const Field& f : fields) {
        SCOPED_TRACE(testing::Message() << "field at " << f.field->row << "," << f.field->col);
        const EntryField& field = *f.field;
        for (int run = 0; run < 200; ++run) {
            Colour colour;
            test::ScriptedConsole& c = colour.console;
            // Every cell gets a known character and attribute before the field is drawn, so a
            // stray write shows even if it only changes the colour or writes a blank.
            for (int r = 0; r < SCREEN_ROWS; ++r) write_text(std::string(80, '#'), r, 0, 0x01);
            for (int i = 0; i < 40; ++i) {
                unsigned pick = next() % 100;
                // Out of 100 picks, 15 are BACKSPACE, 2 ENTER, 1 ESC, 4 extended keys, 4 arbitrary
                // byte values and 74 printable characters from 0x20 to 0x7E. Ending keys are rare
                // so that most runs get well into the field.
                int key = pick < 15   ? BS
                          : pick < 17 ? CR
                          : pick < 18 ? ESC
                          : pick < 22 ? EXTENDED_KEY + static_cast<int>(next() % 0x90)
                          : pick < 26 ? static_cast<int>(next() % 256)
                                      : 0x20 + static_cast<int>(next() % 0x5F);
                c.key(key);
            }
            char buffer[64];
            std::memset(buffer, 'S', sizeof buffer);
            std::memset(buffer, field.cleared, static_cast<std::size_t>(field.width));
            // The date starts from a template rather than one repeated character, so it replaces
            // the fill just made.
            if (&field == &DATE_FIELD) std::memcpy(buffer, "MM/DD/YY", 8);
            draw_entry_field(field);
            // Running out of keys is a normal outcome here, as nothing guarantees an ending key.
            // The checks below therefore also hold for an entry that was interrupted.
            try {
                take_entry(field, buffer);
            } catch (const test::ScriptExhausted&) {}
            for (int i = 0; i < field.width; ++i)
                ASSERT_TRUE(f.valid(static_cast<unsigned char>(buffer[i])))
                    << field.row << "," << field.col << " run " << run << " pos " << i << " "
                    << int(static_cast<unsigned char>(buffer[i]));
            ASSERT_EQ(buffer[field.width], 'S');
            for (int r = 0; r < SCREEN_ROWS; ++r)
                for (int col = 0; col < SCREEN_COLS; ++col) {
                    // The field's own cells may change freely; everything around them, including
                    // the neighbouring columns of the same row, must be untouched.
                    if (r == field.row && col >= field.col && col < field.col + field.width)
                        continue;
                    ASSERT_EQ(c.attr(r, col), 0x01) << r << "," << col << " run " << run;
                    ASSERT_EQ(c.text(r, col, 1), "#") << r << "," << col << " run " << run;
                }
        }
    }
}

}  // namespace
}  // namespace talliver
