#pragma once
// One run of a report through the output channel: the chosen output, its
// stream, the line counter and the page number, and the steps every report
// shares (device-ready prompt and open, page test, page prompt or form feed,
// stop-printing poll, lines to the screen or the stream, the end of report).
// A report supplies only its texts and decides when a line counts.
//
// Use, for every report:
//
//     ReportPage page;
//     if (!page.begin(code, report_dir, "\\DUPRPT.TLV")) return;   // nothing opened
//     for (each body line) {
//         if (page.page_due()) {
//             if (!page.next_page()) return;   // ESC at a screen page prompt:
//                                              // code OUTPUT_SCREEN_LEFT
//             ...write the page top with show()/put(), set page.line,
//                advance page.page...
//         }
//         if (!page.keep_printing()) return;   // Y at "Stop printing": no totals
//         if (page.to_screen()) page.show(page.line, 12, text);
//         else page.put(text_with_its_line_end);
//         ++page.line;
//     }
//     page.finish(page.line + 1, 58, screen_totals, "\n...totals\n");
//
// The line counter is the report's: on the screen it is the row of the next
// line, in print the index of the next line on the page; every line written
// and every blank line left adds one, as the report says. It starts at
// NO_PAGE_YET, so the first page_due() is true and next_page() knows it is
// the first page (no prompt, no form feed).
//
// Print and file text goes to the stream as given: "\n" in a text becomes
// CR LF there. Output is gathered in a buffer and handed to the stream in
// large pieces; it is flushed before the stop-printing question and at every
// close, so nothing written before a stop is lost. Write failures are ignored:
// a printer that fails leaves its critical error pending and the report runs
// to its end.
//
// Every way out closes the stream: finish(), ESC at a page prompt
// (next_page() false), Y at the stop question (keep_printing() false); the
// destructor closes a stream a report abandoned.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "console/dos_services.h"
#include "console/prompts.h"
#include "reports/report_output.h"
#include "store/catalogue.h"

namespace talliver {

class ReportPage {
public:
    ReportPage() = default;
    ReportPage(const ReportPage&) = delete;
    ReportPage& operator=(const ReportPage&) = delete;
    ~ReportPage();

    // The steps before the body, for the output code OUTPUT_PRINTER,
    // OUTPUT_FILE or OUTPUT_SCREEN: for OUTPUT_FILE the file name is appended to report_dir (cut to
    // 63 characters), then the device-ready prompt and the open with its retry dialogue.
    // False when the report must not run: code is then OUTPUT_ESC (ESC at
    // the device-ready prompt) or as it was (the user gave up at the open).
    bool begin(int& code, char report_dir[64], const char* file_name);
    // For a command: the report goes to a stream the caller opened (standard
    // output, or a file), laid out as in a report file, with no prompt, no
    // dialogue and no key. form_feeds false leaves out the form feeds
    // between pages and at the end. The caller reads write_error() once the
    // report has finished.
    void begin_stream(dos::File stream, bool form_feeds);
    // The print limit, PRINT_LAST_LINE unless the report sets another before
    // its first line (the summary's SUMMARY_PRINT_LAST_LINE).
    void set_print_last_line(int last_line) { print_last_line_ = last_line; }

    int output() const { return output_; }
    bool to_screen() const { return output_ == OUTPUT_SCREEN; }
    bool to_printer() const { return output_ == OUTPUT_PRINTER; }
    // True until the first page top (the counter is still NO_PAGE_YET).
    bool first_page() const { return line == NO_PAGE_YET; }
    // True once the user left a screen report with ESC at a page prompt.
    bool left_at_page_prompt() const { return left_at_page_prompt_; }
    // The first failed write or close of the stream, 0 when none failed.
    int write_error() const { return write_error_; }

    // True when the next body line needs a new page: on the screen the
    // counter is above SCREEN_LAST_ROW; in any output above the print limit.
    bool page_due() const {
        return (output_ == OUTPUT_SCREEN && line > SCREEN_LAST_ROW) || line > print_last_line_;
    }
    // Ends the page before a new page top (nothing on the first page): on the
    // screen the page prompt, then the screen is cleared; in print a form
    // feed. False when the user pressed ESC at the prompt: the stream is
    // closed and the report ends (its code becomes OUTPUT_SCREEN_LEFT). The
    // caller writes the page top and sets line and page.
    bool next_page();
    // Before every body line. On the printer polls the keyboard without
    // waiting (check_stop_printing); false when the user stopped the
    // printout: the stream is closed, the device notice erased, and the
    // report ends at once without totals. Always true for file and screen.
    bool keep_printing();

    // The screen: text in `normal` at (row, col); the counter is not touched.
    void show(int row, int col, std::string_view text);
    // printf-style show().
    [[gnu::format(printf, 4, 5)]] void showf(int row, int col, const char* format, ...);
    // Print and file: the report's own text as given, its "\n" and "\f"
    // included; never a field's bytes. The counter is not touched.
    void put(std::string_view text);
    // printf-style put() of one line (up to LINE_ROOM characters). The
    // format's text goes as given; what a %s or %c brings is a field (a name,
    // a label, a subdirectory) and reaches the file or printer with its
    // control bytes as "_" (console/control_bytes.h). The conversions the
    // reports use: flags, width and precision, the "l" size, d i u x X c s.
    [[gnu::format(printf, 2, 3)]] void putf(const char* format, ...);
    // For the appenders of format/line_format.h: room for one line of up
    // to LINE_ROOM characters in the buffer, then line_done with its end.
    // Print and file only; put_text marks a field's control bytes as putf does.
    static constexpr std::size_t LINE_ROOM = 512;
    char* line_space();
    void line_done(const char* end) {
        used_ = static_cast<std::size_t>(end - buffer_.get());
        if (about_file_ || about_dir_) note_beyond();
    }

    // The shell's --long-names: a print or file line written for a file
    // (about() before it) gets, where the catalogue holds more than the
    // record, the long name and the whole path beside it, after two blanks:
    // "  Quarterly Report 1996.doc  in \\Reports 1996\\Drafts"; a line
    // written for a directory (about_directory()) its long or whole path.
    // Nothing else of the page changes: no line is added, so the pages
    // break as before.
    void show_long_names(const Inventory& inventory) { long_names_ = &inventory; }
    void about(const FileEntry* file) {
        if (long_names_) about_file_ = file;
    }
    void about_directory(const DiskEntry* dir) {
        if (long_names_) about_dir_ = dir;
    }

    // The end after the last body line. Screen: screen_totals in `normal` at
    // (row, col), then wait_to_proceed. A row below 23 (a report that listed
    // nothing leaves its counter at NO_PAGE_YET) is taken as 23, so the line
    // stays visible directly above the key prompt; when the last page's last
    // line is on row 23 itself, the page prompt comes first (ESC ends the
    // report there, without totals) and the totals stand on row 23 of a
    // cleared screen. Print and file:
    // print_totals (with its leading line end), the device notice at rows 16
    // to 18 erased, a form feed. The stream is closed in both cases. A print
    // or file that failed on the way (a printer off line, a full disk) is
    // then reported with its reason and a key, so that it does not pass for
    // a finished report and no stale message is left for a later operation;
    // a report file written whole says where it went (show_written_notice).
    // A command's stream (begin_stream) leaves both to the command.
    void finish(int row, int col, std::string_view screen_totals, std::string_view print_totals);

    int line = NO_PAGE_YET;  // the line counter
    int page = 1;            // the page number of the next page top

private:
    void note_beyond();
    void flush();
    void close();
    void form_feed();
    void report_write_failure();

    int output_ = 0;
    std::string file_path_;     // the report file, for the notice of where it went
    bool for_command_ = false;  // begun with begin_stream
    bool form_feeds_ = true;
    bool left_at_page_prompt_ = false;
    int print_last_line_ = PRINT_LAST_LINE;
    dos::File stream_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    unsigned lines_since_pulse_ = 0;
    int write_error_ = 0;  // the first failed write or close of the stream
    const Inventory* long_names_ = nullptr;
    const FileEntry* about_file_ = nullptr;
    const DiskEntry* about_dir_ = nullptr;
};

// The two column-title lines of one report layout as printed, each a line
// of its own (given without its line end). The screen shows them on rows 2
// and 3 from their first character that is not a blank, at its column; a
// report whose first title row reads otherwise on the screen gives that
// row's text as screen_1, shown at the same column.
struct ColumnTitles {
    const char* print_1;
    const char* print_2;
    const char* screen_1 = nullptr;
};

// A report's heading: at (0, 0) on the screen, followed by a blank line in print.
void write_heading(ReportPage& page, std::string_view heading);

// The page top of the reports that repeat heading and column titles on every
// page: the heading at (0, 0) on the screen or followed by a blank line in
// print, then the titles; the line counter becomes 4 and the page number
// advances.
void write_page_top(ReportPage& page, std::string_view heading, const ColumnTitles& titles);

}  // namespace talliver
