#pragma once
// The date of the run: "MM/DD/YY" from the system date, asked for when the
// clock shows 1980.

#include "console/date_text.h"
#include "console/dos_services.h"

namespace talliver {

void check_date(const dos::DosDate& system_date, char date_text[9]);

}  // namespace talliver
