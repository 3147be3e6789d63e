#pragma once
// --html DIR: the catalogue as a site a browser opens from file://
// (site/site_writer.h), written into DIR or brought up to date there. Only
// reads the catalogue.

#include "commands/command_line.h"

namespace talliver {

// The exit status.
int run_html(const CommandLine& line);

}  // namespace talliver
