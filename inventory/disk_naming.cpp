#include "inventory/disk_naming.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "changes/disk_changes.h"
#include "changes/taken_names.h"
#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "console/entry_fields.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/messages.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "inventory/scan_window.h"

namespace talliver {

namespace {

char drive_of(const char* scan_spec) {
    return ascii_upper(scan_spec[0]);
}

// Reads the label; true when the disk has one. name holds the label padded with
// blanks from its first zero byte, or 11 zero bytes.
//
// A label written elsewhere may hold characters that cannot be typed into a
// disk-name field ("MY.DISK", "A,B", "WHAT?"): such a disk could never be
// named for Delete, and a comma or a quote would split the export's fields.
// Each such character is taken as "_", the same on every scan of the disk.
bool read_label(const char* scan_spec, char name[12]) {
    char raw[11] = {};
    if (dos::find_volume_label(drive_of(scan_spec), raw) != dos::ERR_NONE) {
        std::memset(name, 0, 12);
        return false;
    }
    bool ended = false;
    for (int i = 0; i < 11; ++i) {
        if (raw[i] == '\0') ended = true;
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        name[i] = ended ? ' ' : is_name_char(c) ? raw[i] : '_';
    }
    name[11] = '\0';
    return true;
}

// The critical error left by a failed label write, shown on the notice row
// until the key that answers the failure box.
void show_pending_critical_error() {
    if (!critical_error_text.empty())
        write_text(critical_error_text, NOTICE_ROW, NOTICE_COL, scheme.error);
}

void clear_pending_critical_error() {
    write_blanks(NOTICE_ROW, NOTICE_COL, static_cast<int>(critical_error_text.size()));
    critical_error_text.clear();
}

// Y or N, either case; every other key rings the bell.
int read_yes_no() {
    for (;;) {
        int key = upper_key(read_key());
        if (key == 'Y' || key == 'N') return key;
        ring_bell();
    }
}

// What the name field's text would replace, before every key.
EntryWatch replaced_disk_watch(const NamingAids& aids) {
    if (!aids.catalogue) return {};
    const Inventory& catalogue = *aids.catalogue;
    return [&catalogue](std::string_view typed) { show_replaced_disk(catalogue, typed); };
}

bool rename_to_new_name(char name[12], const char* scan_spec, const NamingAids& aids) {
    ask_disk_name(name, /*no_label=*/false, {}, aids);
    if (name[0] == KEY_ESC_CODE) return false;
    show_scan_disk_name(name);
    if (!write_volume_label(name, scan_spec, /*rename=*/true)) {
        write_text("   Vol label rename failed !!!  ", PROMPT_ROW_1, WORK_LEFT, scheme.error);
        write_text("    Press a key to continue     ", PROMPT_ROW_2, WORK_LEFT, scheme.error);
        show_pending_critical_error();
        read_key();
        clear_pending_critical_error();
        write_blanks(PROMPT_ROW_1, WORK_LEFT + 1, WORK_WIDTH);
        write_blanks(PROMPT_ROW_2, WORK_LEFT + 1, WORK_WIDTH);
    }
    return true;
}

// why: the box's top line in place of the missing label's (empty: that one).
bool name_unlabelled_disk(char name[12], const char* scan_spec, char label_option,
                          const NamingAids& aids, std::string_view why = {}) {
    // A critical error is why the label search failed: say so before asking.
    if (!critical_error_text.empty()) {
        show_error_notice(critical_error_text);
        critical_error_text.clear();
    }
    const std::string offer = aids.sitting && !aids.offer.empty()
                                  ? aids.sitting->distinct(aids.offer)
                                  : std::string(aids.offer);
    ask_disk_name(name, /*no_label=*/true, offer, aids, why);
    if (name[0] == KEY_ESC_CODE) return false;
    if (label_option == 'Y' && !write_volume_label(name, scan_spec, /*rename=*/false)) {
        write_text("   Volume label not updated  ", PROMPT_ROW_1, 44, scheme.error);
        write_text("   Press a key to continue   ", PROMPT_ROW_2, 44, scheme.error);
        show_pending_critical_error();
        read_key();
        clear_pending_critical_error();
        write_blanks(PROMPT_ROW_1, 44, 29);
        write_blanks(PROMPT_ROW_2, 44, 29);
    }
    show_scan_disk_name(name);
    return true;
}

}  // namespace

void read_volume_label(const char* scan_spec, char name[12]) {
    read_label(scan_spec, name);
}

bool write_volume_label(const char* name, const char* scan_spec, bool rename) {
    std::string_view name11(name, 11);
    char drive = drive_of(scan_spec);
    int error =
        rename ? dos::rename_volume_label(drive, name11) : dos::create_volume_label(drive, name11);
    return error == dos::ERR_NONE;
}

void ask_disk_name(char name[12], bool no_label, std::string_view offer, const NamingAids& aids,
                   std::string_view top_line) {
    enter_disk_name(name, no_label, offer, replaced_disk_watch(aids), top_line);
}

void show_replaced_disk(const Inventory& catalogue, std::string_view name) {
    char padded[12];
    std::snprintf(padded, sizeof padded, "%-11.*s", static_cast<int>(name.size()), name.data());
    TakenBefore before{};
    show_replaces_notice(find_taken_before(catalogue, padded, before)
                             ? replaces_notice(padded, before)
                             : std::string());
}

bool settle_disk_name(char name[12], const char* scan_spec, char label_option,
                      const NamingAids& aids) {
    if (!read_label(scan_spec, name))
        return name_unlabelled_disk(name, scan_spec, label_option, aids);

    show_scan_disk_name(name);
    // A shelf of images under one label (ISOIMAGE, NO NAME) taken in one
    // sitting: each after the first is named like an unlabelled one, and
    // its label is left as it is.
    if (aids.sitting && !aids.offer.empty() && aids.sitting->holds(name)) {
        std::string label(name, 11);
        while (!label.empty() && label.back() == ' ') label.pop_back();
        return name_unlabelled_disk(name, scan_spec, /*label_option=*/'N', aids,
                                    " Label " + label + " taken this sitting");
    }
    if (aids.catalogue) show_replaced_disk(*aids.catalogue, name);
    if (label_option != 'Y') return true;
    write_text(" Is DISK name above OK, Y or N? ", PROMPT_ROW_1, WORK_LEFT, scheme.box_confirm);
    write_text(" (disk name is used in sorting) ", PROMPT_ROW_2, WORK_LEFT, scheme.box_confirm);
    if (read_yes_no() == 'Y') return true;
    return rename_to_new_name(name, scan_spec, aids);
}

void ask_disk_description(char description[31], std::string_view offer) {
    enter_disk_description(description, offer);
}

}  // namespace talliver
