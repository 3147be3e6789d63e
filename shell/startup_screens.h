#pragma once
// Title screen, display detection and question, information-screens question
// and the two information pages.

#include <cstdint>

#include "shell/config.h"

namespace talliver {

// Returns the information-screens answer, 'Y' or 'N'.
char startup_questions(Settings& settings);
// 'C', 'B', or 0 for no decision.
char detect_display();
// The decision for an equipment word: its initial video mode, bits 4 and 5.
char display_from_equipment(std::uint16_t equipment);
void show_info_screens();

}  // namespace talliver
