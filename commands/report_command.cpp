#include "commands/report_command.h"

#include <string_view>
#include <utility>

#include "commands/command_output.h"
#include "commands/diagnostics.h"
#include "commands/open_catalogue.h"
#include "console/entry_fields.h"
#include "export/ascii_export.h"
#include "export/csv_export.h"
#include "reports/by_disk_reports.h"
#include "reports/by_name_report.h"
#include "reports/duplicates_report.h"
#include "reports/name_order.h"
#include "reports/one_disk_file_reports.h"
#include "reports/report_page.h"

namespace talliver {

namespace {

// The summary and the by-subdirectory totals count every file, which
// FULL-INV.TLV holds, and --long-names shows its names; every other report
// is written from the records alone.
bool needs_side_file(const CommandLine& line) {
    return line.long_names || line.report == ReportKind::summary ||
           line.report == ReportKind::by_subdir;
}

// run_report builds the name order just for these kinds; a new report that walks the files by name
// has to be added here.
bool needs_name_order(ReportKind kind) {
    return kind == ReportKind::duplicates || kind == ReportKind::by_name ||
           kind == ReportKind::one_file;
}

// The pattern as the report's name field forms it from the same keys; false
// after saying why when the text does not fit the field.
bool form_pattern(const CommandLine& line, char pattern[13]) {
    // One buffer serves both forms: a disk pattern needs 11 places and a closing zero, a file
    // pattern 8 + 1 + 3 = 12 and the zero, which makes the 13.
    if (line.report == ReportKind::one_disk) {
        if (form_disk_pattern(line.pattern, pattern)) return true;
        tell("--report disk=%s: a disk name pattern holds 11 places (\"*\" fills the rest)",
             line.pattern.c_str());
        return false;
    }
    if (form_file_pattern(line.pattern, pattern)) return true;
    tell("--report file=%s: a file name pattern holds 8 places, the full stop and 3 (\"*\" "
         "fills the rest of a part)",
         line.pattern.c_str());
    return false;
}

void write_report(ReportPage& page, const Inventory& inventory, const CommandLine& line,
                  const char* pattern, const char* date_text, char subdir_names) {
    switch (line.report) {
    case ReportKind::all_by_disk:
        write_all_files_by_disk(page, inventory, date_text, subdir_names);
        break;
    case ReportKind::by_subdir:
        write_by_subdir_report(page, inventory, date_text);
        break;
    case ReportKind::summary:
        write_summary_report(page, inventory, date_text);
        break;
    case ReportKind::duplicates:
        write_duplicate_files(page, inventory, date_text, subdir_names);
        break;
    case ReportKind::by_name:
        write_files_by_name(page, inventory, date_text, subdir_names);
        break;
    case ReportKind::one_disk:
        write_one_disk(page, inventory, pattern, date_text, subdir_names);
        break;
    case ReportKind::one_file:
        write_one_file(page, inventory, pattern, date_text, subdir_names);
        break;
    }
}

// The catalogue for a command that only reads; false after saying why.
bool read_catalogue(const CommandLine& line, CatalogueFiles& files, Inventory& inventory,
                    LoadFor use = LoadFor::reading) {
    return locate_catalogue(line, files) && load_catalogue(files, inventory, use);
}

// The name order for a command that needs it; false after saying why.
bool sort_by_name(Inventory& inventory) {
    if (build_name_order(inventory)) return true;
    tell("not enough memory to sort the catalogue's %zu files by name", inventory.file_entries());
    return false;
}

}  // namespace

int run_report(const CommandLine& line, const char* date_text) {
    char pattern[13] = {};
    if ((line.report == ReportKind::one_disk || line.report == ReportKind::one_file) &&
        !form_pattern(line, pattern))
        return EXIT_REFUSED;
    CatalogueFiles files;
    Inventory inventory;
    if (!read_catalogue(line, files, inventory,
                        needs_side_file(line) ? LoadFor::reading : LoadFor::reading_records))
        return EXIT_REFUSED;
    if (inventory.empty()) {
        tell("nothing to report: the catalogue in %s holds no disk", files.shown.c_str());
        return 0;
    }
    if (needs_name_order(line.report) && !sort_by_name(inventory)) return EXIT_REFUSED;
    const char subdir_names =
        line.subdirs ? (*line.subdirs ? 'D' : 'N') : files.settings.subdir_names;

    dos::File out;
    if (!open_command_output(line, out)) return EXIT_REFUSED;
    ReportPage page;
    page.begin_stream(std::move(out), /*form_feeds=*/line.dos);
    if (line.long_names) page.show_long_names(inventory);
    write_report(page, inventory, line, pattern, date_text, subdir_names);
    return output_complete(line, page.write_error()) ? 0 : EXIT_REFUSED;
}

int run_export(const CommandLine& line) {
    CatalogueFiles files;
    Inventory inventory;
    // Fields 13 to 18 come from FULL-INV.TLV; without them the records are
    // the whole export, and the side file (much of the load) is not read.
    const bool further = std::string_view(line.further_fields, EXPORT_FURTHER_FIELDS).find('Y') !=
                         std::string_view::npos;
    if (!read_catalogue(line, files, inventory,
                        further ? LoadFor::reading : LoadFor::reading_records))
        return EXIT_REFUSED;
    if (inventory.empty()) {
        tell("nothing to export: the catalogue in %s holds no disk", files.shown.c_str());
        return 0;
    }
    // As at the end of a full-screen run: numbers 1, 2, 3 ... and the name order.
    renumber(inventory);
    if (!sort_by_name(inventory)) return EXIT_REFUSED;
    dos::File out;
    // CSV has its own line ends, CR LF, whatever --dos says.
    CommandLine output = line;
    if (line.csv) output.dos = false;
    if (!open_command_output(output, out)) return EXIT_REFUSED;
    const int error = line.csv
                          ? write_csv_export(inventory, line.fields, line.further_fields, out)
                          : write_export_lines(inventory, line.fields, line.further_fields, out);
    return output_complete(output, error) ? 0 : EXIT_REFUSED;
}

}  // namespace talliver
