#include "reports/report_page.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/layout.h"
#include "console/messages.h"
#include "console/printable.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "format/line_format.h"
#include "store/beyond_records.h"
#include "store/inventory_commit.h"

namespace talliver {

namespace {

constexpr std::size_t BUFFER_SIZE = 64 * 1024;
// How many lines pass between screen pulses while a report is written.
constexpr unsigned PULSE_EVERY = 1024;
// The last row a totals line may take: the bottom row carries the key prompt.
constexpr int LAST_TOTALS_ROW = HINT_ROW - 1;

// vsnprintf one conversion at a time, so that what each %s and %c brings is
// known apart from the format's own text (its line ends above all) and gets
// its control bytes marked. Returns the length written, at most room - 1.
std::size_t format_line(char* out, std::size_t room, const char* format, va_list args) {
    std::size_t used = 0;
    const char* f = format;
    while (*f != '\0' && used + 1 < room) {
        if (*f != '%' || f[1] == '%') {
            out[used++] = *f;
            f += *f == '%' ? 2 : 1;
            continue;
        }
        const char* const start = f++;
        while (*f != '\0' && std::strchr("-+ #0", *f)) ++f;
        while (*f >= '0' && *f <= '9') ++f;
        if (*f == '.') {
            ++f;
            while (*f >= '0' && *f <= '9') ++f;
        }
        const bool is_long = *f == 'l';
        if (is_long) ++f;
        const char conversion = *f;
        if (conversion == '\0') break;
        ++f;
        char piece[16];
        const std::size_t piece_length = static_cast<std::size_t>(f - start);
        if (piece_length >= sizeof piece) break;
        std::memcpy(piece, start, piece_length);
        piece[piece_length] = '\0';

        char* const at = out + used;
        const std::size_t left = room - used;
        int n = 0;
        switch (conversion) {
        case 'd':
        case 'i':
            n = is_long ? std::snprintf(at, left, piece, va_arg(args, long))
                        : std::snprintf(at, left, piece, va_arg(args, int));
            break;
        case 'u':
        case 'x':
        case 'X':
            n = is_long ? std::snprintf(at, left, piece, va_arg(args, unsigned long))
                        : std::snprintf(at, left, piece, va_arg(args, unsigned));
            break;
        case 'c':
            n = std::snprintf(at, left, piece, va_arg(args, int));
            break;
        case 's':
            n = std::snprintf(at, left, piece, va_arg(args, const char*));
            break;
        default:
            return used;  // a conversion the reports do not use
        }
        const std::size_t written =
            n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), left - 1) : 0;
        if (conversion == 'c' || conversion == 's') mark_control_bytes(at, at + written);
        used += written;
    }
    return used;
}

}  // namespace

ReportPage::~ReportPage() {
    close();
}

bool ReportPage::begin(int& code, char report_dir[64], const char* file_name) {
    output_ = code;
    if (code == OUTPUT_FILE) append_report_file_name(report_dir, file_name);
    char device[64] = {};
    prepare_output_device(code, device, report_dir);
    if (code == OUTPUT_ESC) return false;
    if (output_ == OUTPUT_FILE) file_path_ = device;
    // An inventory directory set during this run exists only once the
    // catalogue is saved; a report file must not fail on it before then.
    if (output_ == OUTPUT_FILE) make_directories(directory_of(device));
    if (!open_report_output(device, dos::OpenMode::write_text, stream_)) return false;
    if (!to_screen()) buffer_ = std::make_unique<char[]>(BUFFER_SIZE);
    return true;
}

void ReportPage::begin_stream(dos::File stream, bool form_feeds) {
    output_ = OUTPUT_FILE;
    for_command_ = true;
    form_feeds_ = form_feeds;
    stream_ = std::move(stream);
    buffer_ = std::make_unique<char[]>(BUFFER_SIZE);
}

bool ReportPage::next_page() {
    if (first_page()) return true;
    if (to_screen()) {
        if (wait_to_proceed_or_cancel() == KEY_ESC_CODE) {
            close();
            left_at_page_prompt_ = true;
            return false;
        }
        clear_screen(scheme.clear_fill);
        return true;
    }
    form_feed();
    return true;
}

bool ReportPage::keep_printing() {
    if (!to_printer()) {
        if (++lines_since_pulse_ >= PULSE_EVERY) {
            lines_since_pulse_ = 0;
            screen_pulse();
        }
        return true;
    }
    if (!key_waiting()) return true;
    // The question may end the printout: what the report wrote so far goes
    // out first, and the form feed after it.
    flush();
    if (check_stop_printing(stream_) == 0) return true;
    write_text(std::string(37, ' '), PROMPT_ROW_1, 36, scheme.normal);
    close();
    report_write_failure();
    return false;
}

void ReportPage::show(int row, int col, std::string_view text) {
    write_text(text, row, col, scheme.normal);
}

void ReportPage::showf(int row, int col, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    write_text(text, row, col, scheme.normal);
}

void ReportPage::put(std::string_view text) {
    if (!buffer_) return;
    if (used_ + text.size() > BUFFER_SIZE) flush();
    if (text.size() > BUFFER_SIZE) {
        stream_.write(text);
        return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

void ReportPage::putf(const char* format, ...) {
    if (!buffer_) return;
    if (used_ + LINE_ROOM > BUFFER_SIZE) flush();
    va_list args;
    va_start(args, format);
    used_ += format_line(buffer_.get() + used_, LINE_ROOM, format, args);
    va_end(args);
    if (about_file_ || about_dir_) note_beyond();
}

void ReportPage::note_beyond() {
    const FileEntry* file = about_file_;
    const DiskEntry* directory = file ? file->disk : about_dir_;
    about_file_ = nullptr;
    about_dir_ = nullptr;
    if (!buffer_ || used_ == 0 || buffer_[used_ - 1] != '\n' || !directory) return;
    const std::string_view name = file ? long_name(*long_names_, *file) : std::string_view{};
    const DiskEntry& dir = *directory;
    std::string_view path = long_path(*long_names_, dir);
    if (path.empty()) path = whole_path(*long_names_, dir);
    const bool path_differs = !path.empty() && path != std::string_view(dir.subdir);
    if (name.empty() && !path_differs) return;
    std::string note;
    if (!name.empty()) note += "  " + escaped_name(name);
    if (path_differs) note += "  in \\" + escaped_name(path);
    --used_;
    put(note);
    put("\n");
}

char* ReportPage::line_space() {
    if (used_ + LINE_ROOM > BUFFER_SIZE) flush();
    return buffer_.get() + used_;
}

void ReportPage::finish(int row, int col, std::string_view screen_totals,
                        std::string_view print_totals) {
    if (to_screen()) {
        // A page whose last line took row 23 leaves no row for the totals
        // above the key prompt; they get a screen of their own rather than
        // be lost below it or written over that line.
        if (row > LAST_TOTALS_ROW + 1 && !first_page()) {
            if (wait_to_proceed_or_cancel() == KEY_ESC_CODE) {
                close();
                return;
            }
            clear_screen(scheme.clear_fill);
        }
        show(std::min(row, LAST_TOTALS_ROW), col, screen_totals);
        wait_to_proceed();
    } else {
        put(print_totals);
        if (!for_command_) erase_device_notice();
        form_feed();
    }
    close();
    if (to_screen() || for_command_) return;
    const bool complete = write_error_ == 0 && critical_error_text.empty();
    report_write_failure();
    // The menu comes back with the place of a report file in sight.
    if (complete && output_ == OUTPUT_FILE) show_written_notice(file_path_);
}

void ReportPage::flush() {
    if (used_ == 0) return;
    if (!stream_.write(buffer_.get(), used_) && write_error_ == 0)
        write_error_ = stream_.error() != 0 ? stream_.error() : dos::ERR_CRITICAL;
    used_ = 0;
}

void ReportPage::form_feed() {
    if (form_feeds_) put("\f");
}

void ReportPage::close() {
    if (!stream_.is_open()) return;
    flush();
    const int error = stream_.close();
    if (write_error_ == 0) write_error_ = error;
}

void ReportPage::report_write_failure() {
    if (write_error_ == 0 && critical_error_text.empty()) return;
    const std::string reason = critical_error_text.empty()
                                   ? std::string(dos::error_text(write_error_))
                                   : critical_error_text;
    constexpr std::string_view NOTICE = "Report not complete!  Press a key to continue";
    // A report file is put in place only when complete: the one before it stays.
    constexpr std::string_view KEPT = "The report file before it is kept.";
    write_text(reason, NOTICE_ROW, NOTICE_COL, scheme.error);
    write_text(NOTICE, NOTICE_KEY_ROW, NOTICE_COL, scheme.error);
    if (output_ == OUTPUT_FILE) write_text(KEPT, NOTICE_KEY_ROW + 1, NOTICE_COL, scheme.error);
    park_cursor();
    read_key();
    write_text(std::string(reason.size(), ' '), NOTICE_ROW, NOTICE_COL, scheme.normal);
    write_text(std::string(NOTICE.size(), ' '), NOTICE_KEY_ROW, NOTICE_COL, scheme.normal);
    if (output_ == OUTPUT_FILE)
        write_text(std::string(KEPT.size(), ' '), NOTICE_KEY_ROW + 1, NOTICE_COL, scheme.normal);
    critical_error_text.clear();
    write_error_ = 0;
}

void write_heading(ReportPage& page, std::string_view heading) {
    if (page.to_screen()) {
        page.show(0, 0, heading);
    } else {
        page.put(heading);
        page.put("\n\n");
    }
}

void write_page_top(ReportPage& page, std::string_view heading, const ColumnTitles& titles) {
    write_heading(page, heading);
    if (page.to_screen()) {
        const auto show_title = [&](int row, const char* printed, const char* shown) {
            const std::size_t blanks = std::strspn(printed, " ");
            page.show(row, static_cast<int>(blanks), shown ? shown : printed + blanks);
        };
        show_title(2, titles.print_1, titles.screen_1);
        show_title(3, titles.print_2, nullptr);
    } else {
        page.put(titles.print_1);
        page.put("\n");
        page.put(titles.print_2);
        page.put("\n");
    }
    page.line = 4;
    ++page.page;
}

}  // namespace talliver
