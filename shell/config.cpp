#include "shell/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "console/entry_fields.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "reports/report_output.h"
#include "shell/config_record.h"
#include "shell/single_key.h"
#include "shell/startup_screens.h"

namespace talliver {

namespace {

constexpr const char* CONFIG_NAME = "CONFIG.TLV";
constexpr std::size_t PATH_FIELD_WIDTH = 52;
constexpr std::size_t DERIVED_LIMIT = 63;
// Where a typed path's refusal stands, between the field and the drive question.
constexpr int REFUSAL_ROW = 8;
constexpr int REFUSAL_COL = 8;

constexpr const char* DRIVE_QUESTION = "Enter the disk drive for taking inventory (A, B, C): _";
constexpr const char* LABEL_NOTICE[] = {
    "There is an option to change disk volume labels.  If you choose this",
    "option, remember that the label of a disk with a write protect tab",
    "cannot be changed unless the tab is first removed.",
    "I will not try to write any volume labels unless you answer Y for yes",
};
constexpr const char* LABEL_QUESTION =
    "Do you want the option to change volume labels turned on, Y or N? _";

bool is_drive_letter(char ch) {
    return ch >= 'A' && ch <= 'Z';
}

// A stored path (CONFIG.TLV or the command line) is taken as DOS would take
// it: any name DOS can hold, short names with "~" and full stops included.
// Only bytes that no DOS path holds send it back to the question, so that a
// damaged CONFIG.TLV cannot put control characters into every file name.
bool can_stand_in_dos_path(unsigned char ch) {
    return ch >= 0x20 && ch != 0x7F;
}

bool stored_path_usable(const char* path) {
    if (!names_inventory_drive(path)) return false;
    for (const char* p = path; *p != 0; ++p)
        if (!can_stand_in_dos_path(static_cast<unsigned char>(*p))) return false;
    return true;
}

// Copies at most 63 characters and the terminator.
void copy_cut(char dest[64], std::string_view text) {
    const std::size_t length = std::min(text.size(), DERIVED_LIMIT);
    std::memcpy(dest, text.data(), length);
    dest[length] = 0;
}

void drop_trailing_backslash(char* path) {
    const std::size_t length = std::strlen(path);
    if (length > 0 && path[length - 1] == '\\') path[length - 1] = 0;
}

void ask_inventory_path(char inventory_path[64]) {
    std::size_t shown = 0;
    for (;;) {
        char typed[PATH_FIELD_WIDTH + 1] = {};
        enter_inventory_path(typed);
        typed[PATH_FIELD_WIDTH] = 0;
        const std::string refusal = inventory_path_refusal(typed, SCREEN_COLS - REFUSAL_COL);
        show_path_refusal(refusal, REFUSAL_ROW, REFUSAL_COL, shown);
        if (refusal.empty()) {
            std::snprintf(inventory_path, 64, "%s", typed);
            return;
        }
    }
}

}  // namespace

const char* const PATH_REFUSED_TEXT =
    "The path must begin with a drive letter from A to M, as in C:\\DATA";

bool names_inventory_drive(const char* path) {
    return path[0] >= 'A' && path[0] <= 'M';
}

std::string inventory_path_refusal(const char* path, std::size_t width) {
    std::string refusal;
    if (!names_inventory_drive(path)) {
        refusal = PATH_REFUSED_TEXT;
    } else if (path[1] == ':') {
        // A drive that is not there would leave the load only "try again" or
        // quit, and quitting loses every answer given so far: so it is
        // refused here, while the question can still be asked again.
        dos::DiskSpace space;
        const int error = dos::get_disk_space(path[0] - 'A' + 1, space);
        if (error == dos::ERR_CRITICAL) {
            refusal = critical_error_text.empty() ? dos::error_text(error) : critical_error_text;
            critical_error_text.clear();
            // A drive mapped to a missing place has said which place.
            if (!dos::drive_mapped(path[0]))
                refusal += std::string("; map it: TALLIVER_DRIVE_") + path[0] + "=/some/dir";
        }
    }
    if (refusal.size() > width) refusal.resize(width);
    return refusal;
}

void show_path_refusal(std::string_view refusal, int row, int col, std::size_t& shown) {
    write_text(refusal, row, col, scheme.error);
    if (shown > refusal.size())
        write_blanks(row, col + static_cast<int>(refusal.size()),
                     static_cast<int>(shown - refusal.size()));
    shown = refusal.size();
}

bool settings_from_arguments(int argc, char** argv, Settings& settings) {
    if (argc < 7) return false;
    Settings given;
    given.display_mode = argv[1][0];
    given.label_option = argv[2][0];
    given.inventory_drive = argv[3][0];
    std::snprintf(given.inventory_path, sizeof given.inventory_path, "%s", argv[4]);
    given.info_screens = argv[5][0];
    given.subdir_names = argv[6][0];
    settings = given;
    return true;
}

bool read_config(Settings& settings) {
    return read_config_file(CONFIG_NAME, settings);
}
void write_config(const Settings& settings) {
    write_config_file(CONFIG_NAME, settings);
}

bool read_config_file(std::string_view dos_path, Settings& settings) {
    int error = 0;
    dos::File file = dos::open_file(dos_path, dos::OpenMode::read_binary, error);
    if (!file.is_open()) return false;
    ConfigRecord record{};
    std::size_t got = 0;
    while (got < record.size()) {
        const long n = file.read(record.data() + got, record.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    file.close();
    settings = decode_config(std::span<const std::uint8_t>(record.data(), got));
    return true;
}

void write_config_file(std::string_view dos_path, const Settings& settings) {
    const ConfigRecord record = encode_config(settings);
    dos::File file;
    // The user sees the name in the retry message, so the record goes to
    // CONFIG.TLV itself, in one write; a file damaged all the same is asked
    // about again at the next start.
    if (!open_report_output(dos_path, dos::OpenMode::write_binary, file)) return;
    file.write(record.data(), record.size());
    file.close();
}

char startup_setup(Settings& settings, RunPaths& paths) {
    settings.display_mode = ascii_upper(settings.display_mode);
    settings.label_option = ascii_upper(settings.label_option);
    settings.inventory_drive = ascii_upper(settings.inventory_drive);
    for (char* p = settings.inventory_path; *p != 0; ++p) *p = ascii_upper(*p);
    settings.info_screens = ascii_upper(settings.info_screens);
    settings.subdir_names = ascii_upper(settings.subdir_names);

    if (settings.display_mode == 'C') apply_color_scheme();
    drop_trailing_backslash(settings.inventory_path);

    if (startup_questions(settings) == 'Y') show_info_screens();
    const char label_in_force =
        ask_missing_settings(settings, paths.inventory_dir, paths.scan_spec);

    std::memcpy(paths.report_dir, paths.inventory_dir, sizeof paths.report_dir);
    form_inventory_paths(paths.inventory_dir, paths.file_inv_path, paths.disk_inv_path);
    return label_in_force;
}

bool stored_working_path(const char* inventory_path, char working_path[64]) {
    char path[64] = {};
    std::snprintf(path, sizeof path, "%s", inventory_path);
    for (char* p = path; *p != 0; ++p) *p = ascii_upper(*p);
    drop_trailing_backslash(path);
    path[PATH_FIELD_WIDTH] = 0;
    if (!stored_path_usable(path)) return false;
    copy_cut(working_path, path);
    drop_trailing_backslash(working_path);
    return true;
}

void form_inventory_paths(const char* working_path, char file_inv_path[64],
                          char disk_inv_path[64]) {
    // Each name is formed on its own and cut at 63 characters, so a long
    // working path never spills one into the other.
    copy_cut(file_inv_path, std::string(working_path) + "\\FILE-INV.TLV");
    copy_cut(disk_inv_path, std::string(working_path) + "\\DISK-INV.TLV");
}

char ask_missing_settings(Settings& settings, char working_path[64], char scan_spec[64]) {
    settings.inventory_path[PATH_FIELD_WIDTH] = 0;
    if (!stored_path_usable(settings.inventory_path)) ask_inventory_path(settings.inventory_path);
    copy_cut(working_path, settings.inventory_path);
    drop_trailing_backslash(working_path);

    if (!is_drive_letter(settings.inventory_drive)) {
        write_text(DRIVE_QUESTION, 10, 3, scheme.normal);
        settings.inventory_drive = read_letter_between('A', 'F');
        write_repeat(settings.inventory_drive, scheme.normal, 1);
    }
    std::snprintf(scan_spec, DERIVED_LIMIT + 1, "%c:\\*.*", settings.inventory_drive);

    if (settings.label_option == 'Y' || settings.label_option == 'N') return settings.label_option;
    for (int i = 0; i < 4; ++i) write_text(LABEL_NOTICE[i], 13 + i, 3, scheme.normal);
    write_text(LABEL_QUESTION, 18, 3, scheme.normal);
    settings.label_option = read_yes_no();
    write_repeat(settings.label_option, scheme.normal, 1);
    return settings.label_option;
}

}  // namespace talliver
