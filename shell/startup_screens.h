#pragma once
// Title screen, display detection and question, information-screens question
// and the two information pages.

#include "shell/config.h"

namespace talliver {

// Returns the information-screens answer, 'Y' or 'N'.
char startup_questions(Settings& settings);
// 'C', 'B', or 0 for no decision.
char detect_display();
void show_info_screens();

}  // namespace talliver
