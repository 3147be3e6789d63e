/*
 * Runs shell commands with input from /dev/null and reports either the exit status or the captured
 * output.
 */
#include "tests/support/host_tools.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace talliver::test {

bool have_tool(const char* name) {
    return run_quiet(std::string("command -v ") + name) == 0;
}

int run_quiet(const std::string& command) {
    // The redirections are appended, so in a list or pipeline they bind to the last command; put
    // braces around such a command to cover all of it.
    const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string run_output(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " </dev/null 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A quote can't be escaped inside single quotes, so each one closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace talliver::test
