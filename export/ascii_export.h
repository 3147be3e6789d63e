#pragma once
// The comma-delimited export offered when the program ends: ASCIIFIL.TLV in
// the inventory directory, with the fields the user picks.

#include <cstddef>
#include <string>

#include "console/dos_services.h"
#include "store/catalogue.h"

namespace talliver {

inline constexpr int EXPORT_FIELDS = 12;

// Asks, lets the user pick fields, offers the sort and writes the file.
// export_written becomes 1 on the first Y; name_order_valid as ask_sort leaves it.
void offer_export(Inventory& inventory, const char* inventory_dir, int& export_written,
                  int& name_order_valid);
// ok is 1 on success (open_error_text emptied), 0 with open_error_text set.
void open_export_file(dos::File& out, const char* path, int& ok);

// The export's lines into out (opened in text mode for CR LF line ends),
// which is then closed: file lines in name order when any of the file fields
// (6 to 10) is chosen, which needs a current name order, else one line per
// directory that holds files. 0, or the first write or close error.
int write_export_lines(const Inventory& inventory, const char* selection, dos::File& out);

// One line of the export without its line end. selection holds 'Y' or 'N' for
// each of the twelve fields; file is null for a directory line.
std::string export_line(const DiskEntry& dir, const FileEntry* file, const char* selection);
// The same line written at out, which has room for EXPORT_LINE_ROOM
// characters (twelve fields at their widest and a 63-character
// subdirectory); returns its end.
inline constexpr std::size_t EXPORT_LINE_ROOM = 256;
char* put_export_line(char* out, const DiskEntry& dir, const FileEntry* file,
                      const char* selection);

}  // namespace talliver
