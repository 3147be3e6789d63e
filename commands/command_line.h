#pragma once
// The command line of the commands: an argument list that begins with "--"
// (other than --help and --version) is one command with its options, read as
// getopt_long reads them: "--opt value" and "--opt=value", options and
// operands in any order, "--" ending the options. Parsing is pure: text in,
// a CommandLine or the one-line reason out.
//
//   talliver --add [--description TEXT] [--name NAME | --name-from-file] [--keep]
//                  [--changes] [--archives] MEDIUM...
//   talliver --report KIND [--output FILE] [--dos] [--subdirs | --no-subdirs]
//   talliver --export [--fields LIST] [--csv] [--output FILE] [--dos]
//   talliver --delete NAME...
//   talliver --find TEXT [--disk PATTERN] [--count]
//   talliver --html DIR
//
// and --inventory DIR with any of them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/ascii_export.h"

namespace talliver {

enum class Command { add, report, export_lines, delete_disks, find, html };

// The seven reports: disk, subdir, summary, duplicates, names,
// disk=PATTERN, file=PATTERN.
enum class ReportKind { all_by_disk, by_subdir, summary, duplicates, by_name, one_disk, one_file };

struct CommandLine {
    Command command = Command::report;
    std::string inventory_dir;  // --inventory: a host directory; empty for CONFIG.TLV
    // --add
    std::string description;         // at most 30 characters, each one a description may hold
    bool description_given = false;  // else a disk taken again keeps its description
    std::string name;                // --name: 11 characters at most, upper-cased; one MEDIUM
    bool name_from_file = false;     // every medium named after its file
    bool keep = false;               // --keep: replace no disk the catalogue holds
    bool changes = false;            // --changes: list each change on standard output
    bool archives = false;           // --archives: archives' members recorded too
    std::vector<std::string> media;
    // --report
    ReportKind report = ReportKind::all_by_disk;
    std::string pattern;          // of disk= and file=, as typed
    std::optional<bool> subdirs;  // --subdirs / --no-subdirs; unset: the settings
    bool long_names = false;      // --long-names: long names and whole paths beside the lines
    // --report and --export
    std::string output;  // --output: a host file; empty for standard output
    bool dos = false;    // --dos: CR LF line ends and form feeds, as the files hold them
    // --export: 'Y' or 'N' for each field, as the export's selection screen
    char fields[EXPORT_FIELDS + 1] = "YYYYYYYYYYYY";
    // and for the further fields 13 to 18 (export/ascii_export.h)
    char further_fields[EXPORT_FURTHER_FIELDS + 1] = "NNNNNN";
    bool csv = false;  // --csv: RFC 4180 with a header row (export/csv_export.h)
    // --delete
    std::vector<std::string> names;
    // --find
    std::string find_text;
    std::string disk_pattern;  // --disk, as typed; empty for every disk
    bool count_only = false;   // --count
    // --html: the host folder of the site
    std::string site_dir;
};

// True when the arguments are a command (argv[1] begins with "--" and is not
// --help or --version).
bool is_command(int argc, char** argv);

enum class ParseEnd { command, help, version, refused };

// refused: reason holds one line naming what is wrong and what to do.
ParseEnd parse_command_line(int argc, char** argv, CommandLine& line, std::string& reason);

// The export fields of --fields: numbers 1 to 18 and ranges (1-5) between
// commas; further, when given, takes 13 to 18 (without it, only 1 to 12 are
// fields). False with the reason when the list is not one.
bool parse_field_list(std::string_view list, char fields[EXPORT_FIELDS + 1], std::string& reason,
                      char* further = nullptr);

}  // namespace talliver
