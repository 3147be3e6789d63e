#pragma once
// Volume label and disk naming, and the disk description.

namespace talliver {

// name: 11 characters blank-padded from the label, or 11 zero bytes without one.
void read_volume_label(const char* scan_spec, char name[12]);
// True when the label was written.
bool write_volume_label(const char* name, const char* scan_spec, bool rename);
void ask_disk_name(char name[12], bool no_label);
// False when the user abandoned the disk.
bool settle_disk_name(char name[12], const char* scan_spec, char label_option);
void ask_disk_description(char description[31]);

}  // namespace talliver
