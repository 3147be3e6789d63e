#include "commands/run_command.h"

#include <cstdio>
#include <string>

#include "commands/add_media.h"
#include "commands/command_line.h"
#include "commands/delete_command.h"
#include "commands/diagnostics.h"
#include "commands/find_command.h"
#include "commands/html_command.h"
#include "commands/report_command.h"
#include "console/date_text.h"
#include "console/dos_services.h"
#include "console/version.h"

namespace talliver {

int run_command(int argc, char** argv, void (*usage)()) {
    dos::install_critical_error_hook(command_critical_error);
    CommandLine line;
    std::string reason;
    switch (parse_command_line(argc, argv, line, reason)) {
    case ParseEnd::help:
        usage();
        return 0;
    case ParseEnd::version:
        std::puts(VERSION_LINE);
        return 0;
    case ParseEnd::refused:
        tell("%s", reason.c_str());
        return EXIT_REFUSED;
    case ParseEnd::command:
        break;
    }

    // The date of the run, as the full-screen program takes it; that program
    // asks for it when the clock shows 1980, which a command cannot.
    const dos::DosDate today = dos::get_date();
    char date_text[9];
    format_date_text(today, date_text);
    switch (line.command) {
    case Command::add:
        if (clock_unset(today)) {
            tell("the system clock shows %d/%d/%d, so it is not set; --add stamps every disk "
                 "with the date of the run: set the clock first",
                 today.month, today.day, today.year);
            return EXIT_REFUSED;
        }
        return run_add(line, date_text);
    case Command::report:
        return run_report(line, date_text);
    case Command::export_lines:
        return run_export(line);
    case Command::delete_disks:
        return run_delete(line);
    case Command::find:
        return run_find(line);
    case Command::html:
        return run_html(line);
    }
    return EXIT_REFUSED;
}

}  // namespace talliver
