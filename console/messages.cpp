/*
 * Storage for the shared message texts, both empty at start-up.
 */
#include "console/messages.h"

namespace talliver {

std::string critical_error_text;
std::string open_error_text;

}  // namespace talliver
