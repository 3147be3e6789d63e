#include "shell/startup_screens.h"

#include "console/dos_services.h"
#include "console/keys.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "console/version.h"
#include "shell/single_key.h"

namespace talliver {

namespace {

// Rows a table skips stay blank on the screen, since the page is cleared before its lines are
// drawn.
struct InfoLine {
    int row;
    const char* text;
};

constexpr int INFO_COLUMN = 4;

constexpr InfoLine INFO_PAGE_1[] = {
    {2, "TALLIVER keeps a catalogue of the files on your disks.  It reads each"},
    {3, "disk's directories by itself, so you never have to type a file name:"},
    {4, "put the disk in the drive and let the program do the work."},
    {6, "When the program starts, it reads the catalogue you built before from"},
    {7, "its two inventory files, FILE-INV.TLV and DISK-INV.TLV, into memory."},
    {8, "To add a new disk, or to bring a disk you took before up to date, choose"},
    {9, "\"Add/Update Disk\" on the main menu.  Every file on the disk is recorded,"},
    {10, "hidden and system files included, with its size, date, time and"},
    {11, "attributes.  A disk you no longer keep is taken out with \"Delete Disk\"."},
    {12, "Your changes are held in memory while you work; the inventory files are"},
    {13, "written back to disk just before the program ends, when you choose"},
    {14, "\"Quit/Saves Inventory\" (or press ESC) at the main menu."},
    {16, "Files in subdirectories are taken in automatically, however deep they"},
    {17, "lie.  Subdirectory names are always stored in the catalogue; you choose"},
    {18, "whether the reports show them (\"Reset Configuration Options\" on the"},
    {19, "main menu).  If you leave them out, a file held in two subdirectories"},
    {20, "of the same disk shows up in the reports as a duplicate, since nothing"},
    {21, "then tells the two copies apart.  Hard disk users will usually want the"},
    {22, "subdirectory names shown."},
};

constexpr InfoLine INFO_PAGE_2[] = {
    {1, "Every report can be shown on the screen, printed, or written to a text"},
    {2, "file in the inventory directory: you choose just before it runs."},
    {3, "Reports list the files by disk, in file-name order within each disk"},
    {4, "name, or by file name alone across all disks.  A report can also be"},
    {5, "limited to one disk or to one file, and the name may hold ? and *."},
    {6, "The duplicate files report lists every file that is found on more than"},
    {7, "one disk, or in more than one subdirectory of a disk."},
    {9, "The summary report gives for each disk the date it was last"},
    {10, "inventoried, its free space and the description you gave it, if any."},
    {11, "The \"At\" column sums a file's attributes: 1 read only, 2 hidden, 4 system,"},
    {12, "16 directory, 32 archive; so 7 is a hidden, read-only system file."},
    {14, "The catalogue lives in two files: FILE-INV.TLV holds one record for each"},
    {15, "file, and DISK-INV.TLV the summary of each disk.  The two belong"},
    {16, "together: keep them side by side in the same directory, and copy or"},
    {17, "back them up as a pair, so that one never gets out of step with the"},
    {18, "other."},
};

// N is deduced from the array, so lines can be added to a page without keeping a count.
template <std::size_t N> void draw_info_page(const InfoLine (&page)[N]) {
    clear_screen(scheme.clear_fill);
    for (const InfoLine& line : page) write_text(line.text, line.row, INFO_COLUMN, scheme.normal);
}

// A value other than 'C' or 'B' counts as undecided and leads to detection, then to the question.
bool display_settled(char mode) {
    return mode == 'C' || mode == 'B';
}

}  // namespace

char detect_display() {
    return display_from_equipment(dos::equipment_word());
}

char display_from_equipment(std::uint16_t equipment) {
    // Bits 4 and 5 come down to a value from 0 to 3: 0x0021 gives 2 and so 'C', 0x0030 gives 3 and
    // so 'B', 0x0001 gives 0 and no decision.
    switch ((equipment >> 4) & 3) {
    case 1:  // 40 x 25 colour
    case 2:  // 80 x 25 colour
        return 'C';
    case 3:  // 80 x 25 monochrome
        return 'B';
    default:  // an adapter with its own BIOS says nothing about the monitor
        return 0;
    }
}

char startup_questions(Settings& settings) {
    // Detection runs before the title so that a colour result already applies to it. A mode
    // settled beforehand leaves the scheme as the caller set it up.
    if (!display_settled(settings.display_mode)) {
        const char detected = detect_display();
        if (detected == 'C') {
            settings.display_mode = 'C';
            apply_color_scheme();
        } else if (detected == 'B') {
            settings.display_mode = 'B';
        }
    }

    clear_screen(scheme.clear_fill);
    write_text(VERSION_LINE, 2, 27, scheme.normal);
    wait_to_proceed();

    if (!display_settled(settings.display_mode)) {
        clear_screen(scheme.clear_fill);
        write_text("Are you using a color monitor, Y or N? _", 7, 0, scheme.normal);
        const char answer = read_yes_no();
        // Echoes the answer in the scheme still in force, before a 'Y' switches to colour.
        write_repeat(answer, scheme.normal, 1);
        screen_show();
        // No: the scheme keeps the monochrome values it starts with.
        if (answer == 'Y') apply_color_scheme();
        settings.display_mode = answer == 'Y' ? 'C' : 'B';
    }
    // Wipes the title when the colour question was skipped, and otherwise the question itself, now
    // in the chosen scheme.
    clear_screen(scheme.clear_fill);

    // A stored 'Y' or 'N' skips the question and is returned unchanged.
    if (settings.info_screens != 'Y' && settings.info_screens != 'N') {
        write_text("Do you want to see the information screens, Y/N? _", 16, 3, scheme.normal);
        settings.info_screens = read_yes_no();
    }
    clear_screen(scheme.clear_fill);
    return settings.info_screens;
}

void show_info_screens() {
    draw_info_page(INFO_PAGE_1);
    // ESC on the first page skips the second; after the second the result makes no difference and
    // is dropped.
    if (wait_to_proceed_or_cancel() != KEY_ESC_CODE) {
        draw_info_page(INFO_PAGE_2);
        wait_to_proceed_or_cancel();
    }
    clear_screen(scheme.clear_fill);
}

}  // namespace talliver
