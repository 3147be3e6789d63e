#pragma once
// The comma-delimited export offered when the program ends: ASCIIFIL.TLV in
// the inventory directory, with the fields the user picks.

#include <cstddef>
#include <string>

#include "console/dos_services.h"
#include "store/catalogue.h"

namespace talliver {

inline constexpr int EXPORT_FIELDS = 12;

// The further fields, after the twelve, which keep their numbers and order:
// what the catalogue knows beyond its records (store/beyond_records.h).
// The shell's --fields picks them; the selection screen offers the twelve.
//   13 the file's long name, else its 8.3 name as DOS writes it
//   14 the file's whole size
//   15 the subdirectory's whole path (empty for the root)
//   16 the subdirectory's path in long names, else its whole path
//   17 the directory's whole number of files
//   18 the disk's whole free space
// Names and paths are written as escaped_name gives them (console/printable.h),
// a comma as "_". A directory line has 15 to 18 only.
inline constexpr int EXPORT_FURTHER_FIELDS = 6;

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
// The same with further fields: further holds 'Y' or 'N' for fields 13 to
// 18 (EXPORT_FURTHER_FIELDS characters); null or all 'N' for none.
int write_export_lines(const Inventory& inventory, const char* selection, const char* further,
                       dos::File& out);
// The further fields of one line, each with its comma in front; file is
// null for a directory line.
std::string further_fields(const Inventory& inventory, const DiskEntry& dir, const FileEntry* file,
                           const char* further);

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
