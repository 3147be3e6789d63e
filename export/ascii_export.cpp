#include "export/ascii_export.h"

#include <algorithm>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "console/control_bytes.h"
#include "console/dos_services.h"
#include "console/keys.h"
#include "console/messages.h"
#include "console/printable.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "format/line_format.h"
#include "reports/name_order.h"
#include "store/beyond_records.h"
#include "store/inventory_commit.h"

namespace talliver {

namespace {

// The order is binding: entry n belongs to selection[n], and export_line tests the same field as
// on(n + 1). A field moved here must move there and in wants_file_lines too.
const char* const FIELD_TEXTS[EXPORT_FIELDS] = {
    "Disk name (volume label), 11 characters",
    "Date inventory taken, 8 characters",
    "Disk free space remaining, 10 characters",
    "Number of files on disk, 7 characters",
    "Disk description, 30 characters",
    "File name, 12 characters (xxxxxxxx.xxx)",
    "File size, 6 characters",
    "File date created, 8 characters",
    "File time created, 6 characters",
    "File attribute (special attributes only), 1 character",
    "Disk/Subdirectory number, 4 characters",
    "Subdirectory name, up to 63 characters maximum",
};

// A text field as written: the bytes the catalogue holds, but for a comma,
// which would end the field early and shift every later one, a quotation
// mark, which a CSV reader takes for the start of a quoted field that runs
// on into the next line, and a control byte, which would act on the reading
// program's screen or printer; each goes out as "_".
constexpr std::array<char, 256> FIELD_BYTES = [] {
    std::array<char, 256> bytes{};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        bytes[static_cast<std::size_t>(i)] = c == ',' || c == '"' ? '_' : control_byte_marked(c);
    }
    return bytes;
}();

// "%*s," of a text field, right-aligned in width columns.
char* put_field_text(char* out, const char* text, int width) {
    const std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(width) > n) out = put_blanks(out, width - static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) out[i] = FIELD_BYTES[static_cast<unsigned char>(text[i])];
    out += n;
    *out++ = ',';
    return out;
}

// The same of a record's field of N bytes, whose text ends within them: its
// length is found by a loop the compiler unrolls, not a library call, since
// every file line has three of these.
template <std::size_t N> char* put_field_text(char* out, const char (&text)[N], int width) {
    std::size_t n = 0;
    while (n < N - 1 && text[n]) ++n;
    if (static_cast<std::size_t>(width) > n) out = put_blanks(out, width - static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) out[i] = FIELD_BYTES[static_cast<unsigned char>(text[i])];
    out += n;
    *out++ = ',';
    return out;
}

char* put_field_number(char* out, unsigned long value, int width) {
    out = put_unsigned(out, value, width);
    *out++ = ',';
    return out;
}

bool on(const char* selection, int field) {
    return selection[field - 1] == 'Y';
}

// The fields a directory gives each of its lines: 1 to 5 in front of the
// file's own, 12 after them. A file line leaves out an empty description
// and the root's blank subdirectory; a directory line only an empty
// subdirectory, so the root's line ends with a blank.
char* put_directory_head(char* out, const DiskEntry& dir, bool file_line, const char* selection) {
    if (on(selection, 1)) out = put_field_text(out, dir.disk_name, 11);
    if (on(selection, 2)) out = put_field_text(out, dir.date_taken, 8);
    if (on(selection, 3)) out = put_field_number(out, dir.free_space, 10);
    if (on(selection, 4)) {
        out = put_signed(out, dir.file_count, 7);
        *out++ = ',';
    }
    if (on(selection, 5) && !(file_line && dir.description[0] == '\0'))
        out = put_field_text(out, dir.description, 30);
    return out;
}

char* put_directory_tail(char* out, const DiskEntry& dir, bool file_line, const char* selection) {
    const bool leave_out = file_line ? std::strcmp(dir.subdir, " ") == 0 : dir.subdir[0] == '\0';
    if (on(selection, 12) && !leave_out) out = put_field_text(out, dir.subdir, 0);
    return out;
}

// Fields 6 to 11 of a file line.
char* put_file_fields(char* out, const FileEntry& file, const char* selection) {
    if (on(selection, 6)) out = put_field_text<sizeof file.file_name>(out, file.file_name, 12);
    if (on(selection, 7)) {
        out = put_signed(out, file.size, 6);
        *out++ = ',';
    }
    if (on(selection, 8)) out = put_field_text<sizeof file.date>(out, file.date, 8);
    if (on(selection, 9)) out = put_field_text<sizeof file.time>(out, file.time, 6);
    // An attribute byte of 0 would end the text of the line; it is written
    // as a blank, as the archive-only attribute is. Any other byte goes as
    // "%c" wrote it, but for the ones a text field marks: hidden and
    // archive (22h) would be a bare quotation mark, read-only (01h) a
    // control byte.
    if (on(selection, 10)) {
        const char attribute = static_cast<char>(file.attribute & 0xFF);
        *out++ = attribute == 0 ? ' ' : FIELD_BYTES[static_cast<unsigned char>(attribute)];
        *out++ = ',';
    }
    if (on(selection, 11)) out = put_field_number(out, file.number, 4);
    return out;
}

// The line is done: its last comma goes.
char* line_end(char* start, char* out) {
    return out == start ? out : out - 1;
}

// Indexes 5 to 9 are fields 6 to 10, file name to attribute, which only a file has. One Y among
// them gives a line per file; with none, the remaining fields describe directories.
bool wants_file_lines(const char* selection) {
    for (int i = 5; i <= 9; ++i)
        if (selection[i] == 'Y') return true;
    return false;
}

void blanks(int row, int col, int count) {
    write_text(std::string(static_cast<std::size_t>(count), ' '), row, col, scheme.normal);
}

// The selection screen; returns when the user presses ESC.
void pick_fields(char selection[EXPORT_FIELDS + 1]) {
    write_text("These data fields are availabe for the output ASCII disk file:", 0, 0,
               scheme.normal);
    write_text("Answer Y or N for each data field to indicate the data fields you want.", 1, 4,
               scheme.normal);
    write_text("Use ESC key when done changing choices.", 2, 4, scheme.normal);
    write_text("Use ENTER (return) key or down arrow to advance.", 3, 4, scheme.normal);
    for (int n = 0; n < EXPORT_FIELDS; ++n) {
        write_text(std::string(1, selection[n]), n + 5, 0, scheme.selected);
        write_text(FIELD_TEXTS[n], n + 5, 2, scheme.normal);
    }
    // Y and N store the answer and move on, ENTER and down arrow move on without a change, and
    // other keys ring the bell and stay.
    int field = 0;
    for (;;) {
        set_cursor(field + 5, 0);
        int key = upper_key(read_key());
        if (key == KEY_ESC_CODE) return;
        if (key == 'Y' || key == 'N') {
            selection[field] = static_cast<char>(key);
            write_text(std::string(1, selection[field]), field + 5, 0, scheme.selected);
        } else if (key != KEY_ENTER_CODE && key != KEY_DOWN) {
            ring_bell();
            continue;
        }
        // Wraps from the last field to the first, the way back to an earlier answer.
        field = (field + 1) % EXPORT_FIELDS;
    }
}

// Opens the export file, asking to retry; false when the user gave up.
bool open_with_retry(dos::File& out, const std::string& path, char drive) {
    for (;;) {
        int ok = 0;
        open_export_file(out, path.c_str(), ok);
        if (ok) return true;
        // A critical error has its own screen, where Q gives up and any other key, ESC included,
        // tries again. The plain failure below takes ESC or Q as giving up.
        if (!critical_error_text.empty()) {
            write_text(critical_error_text, 12, 10, scheme.error);
            write_text("Enter Q to quit trying, another key to try again", 13, 10, scheme.error);
            park_cursor();
            int key = upper_key(read_key());
            if (key == 'Q') {
                critical_error_text.clear();
                return false;
            }
            // The text's own length says how much to blank, so this comes before the clear. Left
            // uncleared, the text would send a later plain failure into this branch.
            blanks(12, 10, static_cast<int>(critical_error_text.size()));
            blanks(13, 10, 48);
            critical_error_text.clear();
            continue;
        }
        if (open_error_text.empty()) open_error_text = dos::error_text(dos::ERR_INVALID);
        blanks(4, 24, 33);
        write_text(open_error_text, 4, 24, scheme.error);
        char line[40];
        std::snprintf(line, sizeof line, "drive %c, press a key to try     ", drive);
        write_text(line, 5, 24, scheme.error);
        write_text("again or ESC to cancel.          ", 6, 24, scheme.error);
        park_cursor();
        int key = upper_key(read_key());
        blanks(4, 24, static_cast<int>(open_error_text.size()));
        open_error_text.clear();
        blanks(5, 24, 33);
        blanks(6, 24, 33);
        if (key == KEY_ESC_CODE || key == 'Q') return false;
    }
}

// Both cache lines an object of size bytes may lie across.
void prefetch_both_lines(const void* at, std::size_t size) {
    __builtin_prefetch(at);
    __builtin_prefetch(static_cast<const char*>(at) + size - 1);
}

// Each directory's own fields of its file lines (1 to 5 in front of the
// file's, 12 behind them), formatted once per export: the name order visits
// the directories over and over, in no order. A directory's texts are found
// again by its address in a table of open addressing, all texts in one
// block, so that the walk can fetch a directory's slot and then its texts
// some lines ahead of their use.
class DirectoryTexts {
public:
    struct Slot {
        const DiskEntry* dir;  // null: a free slot
        std::uint32_t offset;  // of the head in the block; the tail follows it
        std::uint16_t head_size;
        std::uint16_t tail_size;
    };

    DirectoryTexts(const Inventory& inventory, const char* selection) {
        std::size_t dirs = 0;
        for (const DiskEntry* d = inventory.first_disk; d; d = d->next) dirs += d->files != nullptr;
        while ((std::size_t{1} << bits_) < 2 * dirs) ++bits_;
        slots_.assign(std::size_t{1} << bits_, Slot{});
        texts_.reserve(dirs * 64);  // about a head and a tail each
        for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
            if (!d->files) continue;
            std::size_t i = home_index(d);
            while (slots_[i].dir && slots_[i].dir != d) i = next_index(i);
            Slot* const slot = &slots_[i];
            if (slot->dir) continue;
            char part[EXPORT_LINE_ROOM];
            slot->dir = d;
            slot->offset = static_cast<std::uint32_t>(texts_.size());
            char* end = put_directory_head(part, *d, true, selection);
            slot->head_size = static_cast<std::uint16_t>(end - part);
            texts_.insert(texts_.end(), part, end);
            end = put_directory_tail(part, *d, true, selection);
            slot->tail_size = static_cast<std::uint16_t>(end - part);
            texts_.insert(texts_.end(), part, end);
        }
    }

    // Where the search for dir's slot begins.
    const Slot* home(const DiskEntry* dir) const { return &slots_[home_index(dir)]; }

    // dir's slot, or null for a directory that is not in the catalogue's list.
    const Slot* find(const DiskEntry* dir) const {
        std::size_t i = home_index(dir);
        while (slots_[i].dir && slots_[i].dir != dir) i = next_index(i);
        return slots_[i].dir ? &slots_[i] : nullptr;
    }

    const char* head(const Slot& slot) const { return texts_.data() + slot.offset; }
    const char* tail(const Slot& slot) const { return head(slot) + slot.head_size; }

private:
    std::size_t home_index(const DiskEntry* dir) const {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(dir));
        return static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15u >> (64 - bits_));
    }
    std::size_t next_index(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

    int bits_ = 1;
    std::vector<Slot> slots_;
    std::vector<char> texts_;
};

// The export's text goes out in slices. Where the process may run on more
// than one processor, a second thread writes each slice while the lines of
// the next are made, since the write into the page cache costs about as much
// as the lines; on one processor the slices are written in turn, as the two
// threads would only take turns. Either way every slice goes out in the
// order it was given.
class SliceWriter {
public:
    static constexpr std::size_t SLICE = 1 << 18;
    static constexpr std::size_t ROOM = SLICE + EXPORT_LINE_ROOM + 1;

    explicit SliceWriter(dos::File& out) : out_(out) {
        // One slice being made, one being written, one waiting between.
        const int slices = dos::usable_processors() > 1 ? 3 : 1;
        for (int i = 0; i < slices; ++i) {
            owned_.push_back(std::make_unique<char[]>(ROOM));
            free_.push_back(owned_.back().get());
        }
        if (slices == 1) return;
        try {
            writer_ = std::thread([this] { write_pieces(); });
        } catch (const std::system_error&) {
            // No thread to be had: the slices are written in turn.
        }
    }

    ~SliceWriter() { finish(); }

    // A slice to fill, of ROOM bytes.
    char* fresh() {
        std::unique_lock lock(mutex_);
        taken_.wait(lock, [this] { return !free_.empty(); });
        char* const slice = free_.back();
        free_.pop_back();
        return slice;
    }

    // The size bytes at the start of slice go out; slice is given back.
    void send(char* slice, std::size_t size) {
        if (size == 0 || !writer_.joinable()) {
            if (size) written_ = out_.write(slice, size) && written_;
            give_back(slice);
            return;
        }
        push(Piece{slice, size, {}});
    }

    // Bytes of no slice (a line's further fields longer than one).
    void send_copy(const char* data, std::size_t size) {
        if (!writer_.joinable()) {
            written_ = out_.write(data, size) && written_;
            return;
        }
        push(Piece{nullptr, size, std::string(data, size)});
    }

    // Whether everything sent was written; the thread, if any, is done.
    bool finish() {
        if (writer_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                ended_ = true;
            }
            sent_.notify_one();
            writer_.join();
        }
        return written_;
    }

private:
    struct Piece {
        char* slice = nullptr;  // null: the bytes are in copy
        std::size_t size = 0;
        std::string copy;
    };

    void give_back(char* slice) {
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(slice);
        }
        taken_.notify_one();
    }

    void push(Piece piece) {
        {
            const std::lock_guard lock(mutex_);
            pieces_.push_back(std::move(piece));
        }
        sent_.notify_one();
    }

    void write_pieces() {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(mutex_);
                sent_.wait(lock, [this] { return ended_ || !pieces_.empty(); });
                if (pieces_.empty()) return;
                piece = std::move(pieces_.front());
                pieces_.pop_front();
            }
            const char* const data = piece.slice ? piece.slice : piece.copy.data();
            // Only this thread touches written_ until it is joined.
            written_ = out_.write(data, piece.size) && written_;
            if (piece.slice) give_back(piece.slice);
        }
    }

    dos::File& out_;
    bool written_ = true;
    std::mutex mutex_;
    std::condition_variable sent_, taken_;
    std::vector<std::unique_ptr<char[]>> owned_;
    std::vector<char*> free_;
    std::deque<Piece> pieces_;
    bool ended_ = false;
    std::thread writer_;
};

}  // namespace

char* put_export_line(char* out, const DiskEntry& dir, const FileEntry* file,
                      const char* selection) {
    char* const start = out;
    out = put_directory_head(out, dir, file != nullptr, selection);
    if (file)
        out = put_file_fields(out, *file, selection);
    else if (on(selection, 11))
        out = put_field_number(out, dir.number, 4);
    out = put_directory_tail(out, dir, file != nullptr, selection);
    return line_end(start, out);
}

std::string export_line(const DiskEntry& dir, const FileEntry* file, const char* selection) {
    char line[EXPORT_LINE_ROOM];
    return std::string(line, put_export_line(line, dir, file, selection));
}

int write_export_lines(const Inventory& inventory, const char* selection, dos::File& out) {
    return write_export_lines(inventory, selection, nullptr, out);
}

std::string further_fields(const Inventory& inventory, const DiskEntry& dir, const FileEntry* file,
                           const char* further) {
    std::string out;
    auto text = [&](std::string_view bytes) {
        out += ',';
        std::string shown = escaped_name(bytes);
        std::replace(shown.begin(), shown.end(), ',', '_');
        out += shown;
    };
    auto number = [&](std::uint64_t value) {
        out += ',';
        out += std::to_string(value);
    };
    auto picked = [&](int field) { return further[field - EXPORT_FIELDS - 1] == 'Y'; };
    if (file && picked(13)) {
        const std::string_view name = long_name(inventory, *file);
        text(name.empty() ? dotted_name(file->file_name) : std::string(name));
    }
    if (file && picked(14)) {
        const std::int64_t size = whole_size(inventory, *file);
        number(size < 0 ? 0 : static_cast<std::uint64_t>(size));
    }
    if (picked(15)) text(whole_path(inventory, dir));
    if (picked(16)) {
        const std::string_view names = long_path(inventory, dir);
        text(names.empty() ? whole_path(inventory, dir) : names);
    }
    if (picked(17)) {
        const std::int64_t count = whole_file_count(inventory, dir);
        number(count < 0 ? 0 : static_cast<std::uint64_t>(count));
    }
    if (picked(18)) number(whole_free_space(inventory, dir));
    return out;
}

int write_export_lines(const Inventory& inventory, const char* selection, const char* further,
                       dos::File& out) {
    if (further &&
        std::string_view(further, EXPORT_FURTHER_FIELDS).find('Y') == std::string_view::npos)
        further = nullptr;
    // Written in slices, so that nothing is held for the whole file.
    constexpr std::size_t SLICE = SliceWriter::SLICE;
    SliceWriter slices(out);
    char* text = slices.fresh();
    char* at = text;
    const DiskEntry* line_dir = nullptr;
    const FileEntry* line_file = nullptr;
    auto line_written = [&](char* end) {
        if (further) {
            // A whole path may be longer than the slice: the line so far
            // goes out first, its further fields after it.
            const std::string more = further_fields(inventory, *line_dir, line_file, further);
            if (more.size() > SLICE) {
                slices.send(text, static_cast<std::size_t>(end - text));
                slices.send_copy(more.data(), more.size());
                text = slices.fresh();
                end = text;
            } else {
                if (static_cast<std::size_t>(end - text) + more.size() > SLICE) {
                    slices.send(text, static_cast<std::size_t>(end - text));
                    text = slices.fresh();
                    end = text;
                }
                std::memcpy(end, more.data(), more.size());
                end += more.size();
            }
        }
        *end++ = '\n';
        at = end;
        if (static_cast<std::size_t>(at - text) >= SLICE) {
            slices.send(text, static_cast<std::size_t>(at - text));
            text = slices.fresh();
            at = text;
        }
    };
    // A file's long name and whole size are file fields too.
    if (wants_file_lines(selection) || (further && (further[0] == 'Y' || further[1] == 'Y'))) {
        const DirectoryTexts directories(inventory, selection);
        // The walk jumps about the catalogue. What a line needs is fetched
        // ahead in three steps, each far enough behind the one before for
        // its fetch to have come: a record, then its directory's slot, then
        // that slot's texts (the slot is then found once, for the ring).
        constexpr std::size_t RECORD_AHEAD = 24;
        constexpr std::size_t SLOT_AHEAD = 16;
        constexpr std::size_t TEXT_AHEAD = 8;
        const DirectoryTexts::Slot* ring[TEXT_AHEAD] = {};
        const auto& order = inventory.files_by_name;
        const std::size_t n = order.size();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + RECORD_AHEAD < n)
                prefetch_both_lines(order[k + RECORD_AHEAD], sizeof(FileEntry));
            if (k + SLOT_AHEAD < n)
                __builtin_prefetch(directories.home(order[k + SLOT_AHEAD]->disk));
            const FileEntry* const f = order[k];
            const DirectoryTexts::Slot* const slot =
                k < TEXT_AHEAD ? directories.find(f->disk) : ring[k % TEXT_AHEAD];
            if (k + TEXT_AHEAD < n) {
                const DirectoryTexts::Slot* ahead = directories.find(order[k + TEXT_AHEAD]->disk);
                ring[k % TEXT_AHEAD] = ahead;
                if (ahead)
                    prefetch_both_lines(directories.head(*ahead),
                                        std::size_t{ahead->head_size} + ahead->tail_size + 1u);
            }
            // A file whose directory is not in the catalogue's list (no
            // such file is in the order today) has its line made whole.
            if (!slot) {
                line_dir = f->disk;
                line_file = f;
                line_written(put_export_line(at, *f->disk, f, selection));
                continue;
            }
            char* const start = at;
            char* end = start;
            line_dir = f->disk;
            line_file = f;
            // A selection of file fields only holds no directory texts at
            // all, and memcpy takes no null source even for no bytes.
            if (slot->head_size) std::memcpy(end, directories.head(*slot), slot->head_size);
            end = put_file_fields(end + slot->head_size, *f, selection);
            if (slot->tail_size) std::memcpy(end, directories.tail(*slot), slot->tail_size);
            line_written(line_end(start, end + slot->tail_size));
        }
    } else {
        for (const DiskEntry* d = inventory.first_disk; d; d = d->next) {
            if (!d->files) continue;
            line_dir = d;
            line_file = nullptr;
            line_written(put_export_line(at, *d, nullptr, selection));
        }
    }
    slices.send(text, static_cast<std::size_t>(at - text));
    const bool written = slices.finish();
    const int write_error = written ? 0 : out.error();
    const int close_error = out.close();
    return write_error != 0 ? write_error : close_error;
}

void open_export_file(dos::File& out, const char* path, int& ok) {
    int error = 0;
    out = dos::open_replacing(path, dos::OpenMode::write_text, error);
    ok = error == 0 && out.is_open();
    if (ok)
        open_error_text.clear();
    else
        open_error_text = dos::error_text(error == 0 ? dos::ERR_INVALID : error);
}

void offer_export(Inventory& inventory, const char* inventory_dir, int& export_written,
                  int& name_order_valid) {
    if (!inventory.first_disk) return;
    write_text("Do you want an output delimited ", 4, 24, scheme.box_text);
    write_text("ASCII file for possible input   ", 5, 24, scheme.box_text);
    write_text("into another program - Y or N?  ", 6, 24, scheme.box_text);
    park_cursor();
    int key;
    while ((key = upper_key(read_key())) != 'Y' && key != 'N' && key != KEY_ESC_CODE) ring_bell();
    if (key != 'Y') {
        clear_screen(scheme.clear_fill);
        return;
    }
    export_written = 1;
    for (int row = 4; row <= 6; ++row) blanks(row, 24, 32);

    char selection[EXPORT_FIELDS + 1] = "YYYYYYYYYYYY";
    pick_fields(selection);

    clear_screen(scheme.clear_fill);
    if (name_order_valid == 0) ask_sort(inventory, name_order_valid);
    if (name_order_valid == 0) {
        write_text("ASCII output file", 4, 4, scheme.normal);
        write_text("A sort is required for ASCII output files which need", 5, 4, scheme.normal);
        write_text("a file name sequence.", 6, 4, scheme.normal);
        wait_to_proceed();
        // The save question comes next on this screen.
        clear_screen(scheme.clear_fill);
        return;
    }

    clear_screen(scheme.clear_fill);
    const char drive = inventory_dir[0];
    char line[40];
    write_text("Be sure the disk drive is ready ", 4, 24, scheme.box_prompt);
    std::snprintf(line, sizeof line, "(drive %c:) for the ASCII file.  ", drive);
    write_text(line, 5, 24, scheme.box_prompt);
    write_text("Press a key when drive is ready.", 6, 24, scheme.box_prompt);
    park_cursor();
    read_key();

    std::string path = std::string(inventory_dir) + "\\ASCIIFIL.TLV";
    if (path.size() > 80) path.resize(80);
    // On a first run the inventory directory exists only once the catalogue
    // is saved, which comes after the export; make it as the save would.
    make_directories(inventory_dir);
    dos::File out;
    if (!open_with_retry(out, path, drive)) {
        clear_screen(scheme.clear_fill);
        return;
    }

    blanks(4, 24, 33);
    write_text("   Writing file ASCIIFIL.TLV     ", 5, 24, scheme.normal);
    blanks(6, 24, 33);
    park_cursor();
    screen_show();

    const int write_error = write_export_lines(inventory, selection, out);
    blanks(5, 24, 32);
    // A full disk must not pass for a finished export.
    if (write_error != 0) {
        write_text(critical_error_text.empty() ? dos::error_text(write_error) : critical_error_text,
                   4, 24, scheme.error);
        write_text("ASCIIFIL.TLV is not complete!", 5, 24, scheme.error);
        // Written beside it and put in place only when complete.
        write_text("The one before it is kept.", 6, 24, scheme.error);
        wait_to_proceed();
        clear_screen(scheme.clear_fill);
    } else {
        // It stands below the save question that may follow.
        show_written_notice(path);
    }
    critical_error_text.clear();
}

}  // namespace talliver
