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
#include "settings/config_record.h"
#include "shell/single_key.h"
#include "shell/startup_screens.h"

namespace talliver {

namespace {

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

void write_config(const Settings& settings) {
    write_config_file(CONFIG_NAME, settings);
}

void write_config_file(std::string_view dos_path, const Settings& settings) {
    const ConfigRecord record = encode_config(settings);
    dos::File file;
    // The user sees the name in the retry message; the record is written
    // beside CONFIG.TLV and renamed over it (open_report_output), so a write
    // that fails leaves the earlier settings whole.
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
