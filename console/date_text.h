#pragma once
// The date of the run as the program writes it, "MM/DD/YY", and whether the
// clock can give it at all: the same for the full-screen program (which asks
// for the date when it cannot, shell/date_check.h) and the commands.

#include "console/dos_services.h"

namespace talliver {

// True when the clock cannot give the date: a clock without a battery starts
// at 1 January 1980, so any date in 1980 (or, on a host, earlier) is unset.
bool clock_unset(const dos::DosDate& system_date);
// "MM/DD/YY" of the date as it stands, without a question.
void format_date_text(const dos::DosDate& system_date, char date_text[9]);

}  // namespace talliver
