/*
 * Provides no terminal: opening returns null, and restoring does nothing.
 */
#include "platform/terminal.h"

namespace talliver {

std::unique_ptr<Console> open_terminal_console() { return nullptr; }
void restore_terminal() {}

}  // namespace talliver
