#include "commands/find_command.h"

#include <string>
#include <vector>

#include "commands/diagnostics.h"
#include "commands/open_catalogue.h"
#include "console/entry_fields.h"
#include "find/find_line.h"
#include "find/find_scan.h"
#include "format/line_format.h"

namespace talliver {

namespace {

// Lines gather here and go out in large writes: a million hits are a
// million lines.
class LineBuffer {
public:
    explicit LineBuffer(dos::File& out) : out_(out) { buffer_.resize(CAPACITY); }
    char* space() {
        if (used_ + FIND_LINE_MAX > buffer_.size()) flush();
        return buffer_.data() + used_;
    }
    void done(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    bool flush() {
        if (used_ > 0 && ok_) ok_ = out_.write(buffer_.data(), used_);
        used_ = 0;
        return ok_;
    }

private:
    static constexpr std::size_t CAPACITY = 1 << 16;
    dos::File& out_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace

int run_find(const CommandLine& line) {
    char disk_pattern[12] = {};
    if (!line.disk_pattern.empty() && !form_disk_pattern(line.disk_pattern, disk_pattern)) {
        tell("--disk %s: a disk name pattern holds 11 places (\"*\" fills the rest)",
             line.disk_pattern.c_str());
        return EXIT_REFUSED;
    }
    CatalogueFiles files;
    Inventory inventory;
    if (!locate_catalogue(line, files) || !load_catalogue(files, inventory, LoadFor::reading))
        return EXIT_REFUSED;

    const FindQuery query = make_find_query(line.find_text);
    FindScope scope;
    if (!line.disk_pattern.empty()) scope.disk_pattern = disk_pattern;

    dos::File out = dos::open_standard_output(dos::OpenMode::write_binary);
    std::size_t hits = 0;
    bool written = true;
    if (line.count_only) {
        hits = scan_for_hits(inventory, query, scope,
                             [](const FileEntry&, const DirectoryNames&) { return true; });
        char text[24];
        char* end = put_unsigned(text, hits, 0);
        *end++ = '\n';
        written = out.write(text, static_cast<std::size_t>(end - text));
    } else {
        LineBuffer buffer(out);
        hits = scan_for_hits(
            inventory, query, scope, [&](const FileEntry& file, const DirectoryNames& names) {
                buffer.done(put_find_line(buffer.space(), inventory, file, names.dos_directory()));
                return true;
            });
        written = buffer.flush();
    }
    if (!written || out.close() != 0) {
        tell("standard output: %s; the output is not complete",
             take_failure_reason(out.error()).c_str());
        return EXIT_REFUSED;
    }
    if (hits == 0) {
        tell("no file matches \"%s\"", line.find_text.c_str());
        return FIND_NONE;
    }
    return FIND_SOME;
}

}  // namespace talliver
