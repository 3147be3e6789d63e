#pragma once
// The critical-error handler: installed first of all, it turns a DOS critical
// error into critical_error_text and a failed call, never a question.

#include <string_view>

namespace talliver {

// code: the DOS critical-error code (above 12 counts as 12); disk_error tells
// a disk from a character device; drive: 0 = A; reason, when not empty, is
// shown in place of the code's text.
void critical_error_handler(int code, bool disk_error, int drive, std::string_view reason = {});

}  // namespace talliver
