#pragma once
// The export for spreadsheets and scripts (talliver --export --csv): the same
// lines and fields as the delimited export (ascii_export.h), written as CSV
// (RFC 4180): a header row, every field quoted where it holds a comma, a
// quotation mark or a line end (a quotation mark doubled), CR LF line ends;
// text in UTF-8 (code page 437 names as the screen shows them, a control
// byte as "_"), names and paths without their padding, the attribute as
// letters (RHSA), dates as YYYY-MM-DD and times as HH:MM.

#include "console/dos_services.h"
#include "store/catalogue.h"

namespace talliver {

// The CSV into out, which is then closed; selection and further as for
// write_export_lines (further may be null). 0, or the first write or close
// error.
int write_csv_export(const Inventory& inventory, const char* selection, const char* further,
                     dos::File& out);

}  // namespace talliver
