#pragma once
// Volume label and disk naming, and the disk description.

#include <string_view>

namespace talliver {

// name: 11 characters blank-padded from the label, or 11 zero bytes without one.
void read_volume_label(const char* scan_spec, char name[12]);
// True when the label was written.
bool write_volume_label(const char* name, const char* scan_spec, bool rename);
// offer: a name the field starts with, for ENTER to take (empty: none).
void ask_disk_name(char name[12], bool no_label, std::string_view offer = {});
// False when the user abandoned the disk. offer: the name a disk without a
// label is offered (a changer's medium named after its file), empty for none.
bool settle_disk_name(char name[12], const char* scan_spec, char label_option,
                      std::string_view offer = {});
void ask_disk_description(char description[31]);

}  // namespace talliver
