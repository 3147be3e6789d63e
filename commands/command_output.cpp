#include "commands/command_output.h"

#include <string>

#include "commands/diagnostics.h"
#include "console/messages.h"

namespace talliver {

namespace {

std::string output_name(const CommandLine& line) {
    return line.output.empty() ? std::string("standard output") : line.output;
}

}  // namespace

bool open_command_output(const CommandLine& line, dos::File& out) {
    const dos::OpenMode mode = line.dos ? dos::OpenMode::write_text : dos::OpenMode::write_binary;
    int error = 0;
    out = line.output.empty() ? dos::open_standard_output(mode)
                              : dos::create_host_file(line.output, mode, error);
    if (out.is_open()) return true;
    // A closed file with no error number still needs a reason in the message.
    if (error == 0) error = dos::ERR_BAD_HANDLE;
    tell("%s: %s", output_name(line).c_str(), take_failure_reason(error).c_str());
    return false;
}

bool output_complete(const CommandLine& line, int write_error) {
    if (write_error == 0 && critical_error_text.empty()) return true;
    if (line.output.empty())
        tell("%s: %s; the output is not complete", output_name(line).c_str(),
             take_failure_reason(write_error).c_str());
    else
        tell("%s: %s; the output is not complete, and the file there before is left as it was",
             output_name(line).c_str(), take_failure_reason(write_error).c_str());
    return false;
}

}  // namespace talliver
