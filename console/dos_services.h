#pragma once
// The DOS services as the rest of the program sees them: DOS paths
// ("C:\DATA\FILE-INV.TLV"), 8.3 names, attribute bytes, DOS date and time
// words, error numbers with their standard texts, and critical errors that
// reach the program as a failed call plus critical_error_text, never as a
// question. platform/ provides them on the host.
//
// Every call that fails returns a non-zero error number. A critical failure
// (drive not ready, write protection, read or write fault, a damaged disk)
// first runs the installed critical-error hook with the DOS critical-error
// code, then returns ERR_CRITICAL.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talliver::dos {

// Error numbers (the DOS numbers where DOS has one).
enum : int {
    ERR_NONE = 0,
    ERR_INVALID_FUNCTION = 1,  // "Invalid function number" (the drive cannot do it)
    ERR_FILE_NOT_FOUND = 2,    // "No such file or directory"
    ERR_PATH_NOT_FOUND = 3,    // "Path not found"
    ERR_TOO_MANY_OPEN = 4,     // "Too many open files"
    ERR_ACCESS_DENIED = 5,     // "Permission denied"
    ERR_BAD_HANDLE = 6,        // "Bad file number"
    ERR_NO_MEMORY = 8,         // "Not enough memory"
    ERR_INVALID_DRIVE = 15,    // "Invalid drive specified"
    ERR_NOT_SAME_DEVICE = 17,  // "Not same device" (a rename across drives)
    ERR_NO_MORE_FILES = 18,    // "No such file or directory"
    ERR_LOCK_VIOLATION = 33,   // "Lock violation" (another program holds the lock)
    ERR_FILE_EXISTS = 80,      // "File exists"
    ERR_INVALID = 87,          // "Invalid argument"
    ERR_NO_SPACE = 112,        // "No space left on device"
    ERR_CRITICAL = 0x100,      // a critical error; its text is in critical_error_text
};

// The standard text for an error number ("No such file or directory", ...).
const char* error_text(int error);

// DOS critical-error codes 0 to 12 (codes above 12 are possible).
enum : int {
    CRIT_WRITE_PROTECT = 0,
    CRIT_UNKNOWN_UNIT = 1,
    CRIT_NOT_READY = 2,
    CRIT_UNKNOWN_COMMAND = 3,
    CRIT_DATA_ERROR = 4,
    CRIT_BAD_LENGTH = 5,
    CRIT_SEEK_ERROR = 6,
    CRIT_UNKNOWN_MEDIA = 7,
    CRIT_SECTOR_NOT_FOUND = 8,
    CRIT_PAPER_OUT = 9,
    CRIT_WRITE_FAULT = 10,
    CRIT_READ_FAULT = 11,
    CRIT_GENERAL_FAILURE = 12,
};

// The hook receives the code, whether a disk failed (else a character device
// such as the printer), for a disk the drive number (0 = A), and the reason
// where the host knows more than the code tells ("/dev/sdb: permission
// denied; join group disk"), else empty: the code's own text is shown then.
using CriticalErrorHook = void (*)(int code, bool disk_error, int drive, std::string_view reason);
void install_critical_error_hook(CriticalErrorHook hook);
// Used by the host side: runs the hook (if any) and returns ERR_CRITICAL.
int raise_critical_error(int code, bool disk_error, int drive, std::string_view reason = {});
// The longest reason: "Disk A: error " and the reason fill a screen row from
// column 2.
inline constexpr std::size_t CRITICAL_REASON_MAX = 64;

// Directory search (find first / find next). The transfer area: one entry.
inline constexpr unsigned ATTR_READ_ONLY = 0x01;
inline constexpr unsigned ATTR_HIDDEN = 0x02;
inline constexpr unsigned ATTR_SYSTEM = 0x04;
inline constexpr unsigned ATTR_VOLUME = 0x08;
inline constexpr unsigned ATTR_DIRECTORY = 0x10;
inline constexpr unsigned ATTR_ARCHIVE = 0x20;

struct SearchState;  // host side
struct FindData {
    std::uint8_t attribute = 0;
    std::uint16_t time = 0;  // DOS time word: hours << 11 | minutes << 5 | seconds / 2
    std::uint16_t date = 0;  // DOS date word: (year - 1980) << 9 | month << 5 | day
    std::uint32_t size = 0;  // at most 2,147,483,647
    char name[13] = {};      // "NAME.EXT", NUL-terminated
    // Beyond what DOS gives: the size in full (0 when size is whole), the
    // medium's long name behind the 8.3 one (its bytes; empty when none),
    // and whether a directory is another disk's (a mount point) and so not
    // to be walked into.
    std::uint64_t whole_size = 0;
    std::string long_name;
    bool boundary = false;
    std::shared_ptr<SearchState> search;
};
// pattern: a DOS path whose last component may hold "?" and "*" ("A:\UTIL\*.*").
// Fails with ERR_NO_MORE_FILES (text "No such file or directory") when nothing
// matches, ERR_PATH_NOT_FOUND when the directory does not exist.
int find_first(std::string_view pattern, unsigned attribute_mask, FindData& found);
int find_next(FindData& found);

// Free space of a drive (1 = A).
struct DiskSpace {
    std::uint32_t available_clusters = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t bytes_per_sector = 0;
    // The free bytes in full when the three above had to be capped (a host
    // filesystem with 4 GiB or more free); 0 when their product is whole.
    std::uint64_t whole_bytes = 0;
};
int get_disk_space(int drive, DiskSpace& space);

// The system date (local time).
struct DosDate {
    int year = 1980;  // 1980 to 2099
    int month = 1;
    int day = 1;
};
DosDate get_date();

// Current drive and per-drive current directory.
char current_drive();                          // 'A' to 'Z'
int get_current_directory(std::string& full);  // "C:\DATA" (at most 64 characters)
int change_directory(std::string_view path);   // may start with a drive letter

// Taking a disk. The program calls place_medium when the user says a disk
// is in the drive (the key at "Place the disk ..."), and medium_done once that
// disk has been taken, whatever came of it. In between, the host holds the
// medium: a block device is opened at place_medium and closed at medium_done,
// so a medium changed between two disks is read anew; a disk changer (a drive
// mapped to a list of media) puts its next medium in at each place_medium and
// is empty after its last. Neither call raises a critical error: a drive that
// cannot be read fails at its first use, as before.
struct MediumInDrive {
    std::string name;  // the medium's file name as the host has it ("GAMES3.IMG")
    int place = 0;     // 1 for the changer's first medium; 0 when it holds none
    int count = 0;     // the changer's media; 0 for a drive mapped to one place
    // Where the medium is as the user knows it, from place_medium: the host
    // path of the image, device or directory the drive is mapped to, or of
    // the changer's medium, absolute, the home folder as "~"
    // ("~/floppies/GAMES3.IMG"); empty when the drive holds none.
    std::string source = {};
};
MediumInDrive place_medium(char drive);
// What the next place_medium will put in, without putting it in: a changer's
// next medium (place 0 and the count once all are taken), nothing (count 0)
// for a drive mapped to one place.
MediumInDrive next_medium(char drive);
void medium_done(char drive);

// Volume labels. find_volume_label gives the 11 raw name bytes of the label
// (blank-padded as stored), ERR_NO_MORE_FILES when the disk has none.
int find_volume_label(char drive, char raw_name[11]);
int create_volume_label(char drive, std::string_view name11);
int rename_volume_label(char drive, std::string_view name11);

// Files by name, and the devices "CON" (takes what is written, shows nothing)
// and "PRN" (the printer).
enum class OpenMode { read_binary, write_binary, write_text };

struct FileHandle;  // host side
class File {
public:
    File();
    File(File&&) noexcept;
    File& operator=(File&&) noexcept;
    ~File();  // closes

    bool is_open() const;
    // Bytes read, 0 at the end; -1 on failure (see error()).
    long read(void* buffer, std::size_t count);
    // In text mode every "\n" is written as CR LF. False on failure.
    bool write(const void* data, std::size_t count);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool seek(long offset);  // from the start
    // Reads up to count bytes at offset straight from the medium, past the
    // buffer (which it drops): a reader that jumps about a file (an
    // archive's headers) reads what it asks for and no buffer's worth more.
    // Bytes read, 0 at the end; -1 on failure.
    long read_at(long offset, void* buffer, std::size_t count);
    long tell() const;
    long length() const;
    // Flushes to the device and waits until it holds the data.
    bool sync();
    // Closes; returns 0 or the error of the last flush.
    int close();
    int error() const;  // last error number

private:
    friend File open_file(std::string_view, OpenMode, int&);
    friend File open_standard_output(OpenMode);
    friend File create_host_file(std::string_view, OpenMode, int&);
    friend File open_replacing(std::string_view, OpenMode, int&);
    std::unique_ptr<FileHandle> handle_;
};

// error is set to 0 or to the failure's error number.
File open_file(std::string_view dos_path, OpenMode mode, int& error);
// For writing a file that replaces the one there (a report, the export, the
// settings): what is written goes to a temporary beside it (NAME.$$$), and
// close() syncs it and renames it over dos_path. A file whose writing
// failed, or whose close fails, is removed instead, and the old one stays as
// it was; so does the old one when the program is killed meanwhile (the
// temporary is then left, and the next write of the same file empties it).
// The devices (CON, PRN) are opened as open_file opens them.
File open_replacing(std::string_view dos_path, OpenMode mode, int& error);

// A whole file, read only: mapped where the host holds it (a directory
// drive), so that a reader touches only the pages it looks at; read into
// memory on any other drive. Empty when the file could not be had (error
// set; ERR_FILE_NOT_FOUND when there is none).
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&&) noexcept;
    MappedFile& operator=(MappedFile&&) noexcept;
    ~MappedFile();
    std::span<const unsigned char> bytes() const { return bytes_; }

private:
    friend MappedFile map_file(std::string_view dos_path, int& error);
    std::span<const unsigned char> bytes_;
    void* mapping_ = nullptr;  // what munmap takes back, or null
    std::size_t mapped_ = 0;
    std::vector<unsigned char> copy_;
};
MappedFile map_file(std::string_view dos_path, int& error);

// A file read on a second thread while the main thread goes on (the long
// names beside a catalogue, read while its records are). Only a file the
// host holds as it stands (a directory drive's) can be: a disk image's or a
// disc's files share their drive's reads with every other file. A failed
// read is kept, not raised, until the main thread asks (failure()), so that
// no question is put to the user from the second thread.
class DetachedFile {
public:
    DetachedFile() = default;
    DetachedFile(DetachedFile&&) noexcept;
    DetachedFile& operator=(DetachedFile&&) noexcept;
    ~DetachedFile();
    bool is_open() const { return fd_ >= 0; }
    long length() const { return length_; }  // as it stood when opened
    // From one thread at a time: bytes read, 0 at the end, -1 on a failure.
    long read(void* buffer, std::size_t count);
    // On the main thread: 0, or the error of the failed read as File::read
    // gives it (a critical one raised now).
    int failure() const;

private:
    friend DetachedFile open_detached(std::string_view dos_path);
    int fd_ = -1;
    int drive_ = 0;
    long length_ = 0;
    int host_error_ = 0;  // errno of the failed read
};
// Not open where the file is not a host file, or cannot be opened so: the
// caller then reads it as any file, on the main thread, and meets the
// reason there as it would have.
DetachedFile open_detached(std::string_view dos_path);

int rename_file(std::string_view from, std::string_view to);  // replaces an existing target
// Where the host keeps the file a DOS path names, for telling the user:
// the host path ("~/talliver/DATA/SUBRPT.TLV", the home folder as "~"),
// absolute; the DOS path itself where no host path names the file (a disk
// image's).
std::string host_path_of(std::string_view dos_path);
// A host path as the user is told it: absolute, the home folder as "~".
std::string shown_host_path(std::string where);
int remove_file(std::string_view dos_path);
int make_directory(std::string_view dos_path);
bool file_exists(std::string_view dos_path);

// What tells one stored file from the next one put in its place: a rename
// over it, a rewrite or a copy changes at least one field. On a drive that
// cannot tell files apart (a disk image) only the size is known.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const FileIdentity&) const = default;
};
// 0 with identity filled, ERR_FILE_NOT_FOUND (or ERR_PATH_NOT_FOUND) when no
// file stands there, or the error of reaching it.
int identify_file(std::string_view dos_path, FileIdentity& identity);
// What stands at a path where a file was to be opened and could not be: a
// directory, a named pipe, a device or socket, a link (which a file open
// does not follow: a loop, or one to elsewhere). Null for a file, for
// nothing, and where the drive cannot tell.
const char* what_stands_at(std::string_view dos_path);

// An advisory lock on a directory, held from lock_directory until release()
// or destruction, or until the process ends, however it ends (the system
// releases it then). Programs that lock the same directory exclude each
// other; programs that do not lock are not stopped. The lock is the
// program's own: a process started from it (the printer command) does not
// hold it, but a child forked from it shares it until that child ends.
struct LockHandle;  // host side
class DirectoryLock {
public:
    DirectoryLock();
    DirectoryLock(DirectoryLock&&) noexcept;
    DirectoryLock& operator=(DirectoryLock&&) noexcept;
    ~DirectoryLock();  // releases

    bool held() const;
    void release();

private:
    friend int lock_directory(std::string_view, int, DirectoryLock&);
    std::unique_ptr<LockHandle> handle_;
};

// Locks the directory dos_dir ("C:\DATA", "C:" for a root) into lock, which
// first gives up any lock it held. wait_ms 0 tries once; a positive value
// tries again until that many milliseconds have passed. Returns 0 (held),
// ERR_LOCK_VIOLATION when another holder still has it (a second lock of the
// same directory in one process counts as another holder),
// ERR_PATH_NOT_FOUND when the directory does not exist, ERR_INVALID_FUNCTION
// when its drive cannot lock (a disk image, a filesystem without locks), or
// the error of reaching the drive (ERR_CRITICAL for one that is not ready).
int lock_directory(std::string_view dos_dir, int wait_ms, DirectoryLock& lock);

// A block of memory that a large read fills once and that is kept as it
// stands (the long names of a catalogue as they were read): its bytes are
// not cleared first. On the host a block of megabytes comes in huge pages
// where the host has them, so that filling it costs a fraction of the page
// faults. Empty when the memory could not be had.
class MemoryBlock {
public:
    MemoryBlock() = default;
    MemoryBlock(MemoryBlock&&) noexcept;
    MemoryBlock& operator=(MemoryBlock&&) noexcept;
    ~MemoryBlock();
    char* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    friend MemoryBlock allocate_block(std::size_t bytes);
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // what munmap takes back; 0: from the heap
};
MemoryBlock allocate_block(std::size_t bytes);

// The processors this process may run on (its affinity), at least 1: on one,
// a second thread would only take turns with the first.
int usable_processors();
// A block of megabytes is held in whole units of this size (huge pages on
// the host), the last taken whole however little of it is used: one that
// will be filled should be asked for in whole units, from two units on.
inline constexpr std::size_t BLOCK_UNIT = std::size_t{2} << 20;

// Free memory for records: the budget less what the catalogue holds.
std::uint64_t free_memory();
void account_memory(std::int64_t delta_bytes);

// True when the full-screen program is to record archives' members
// (TALLIVER_ARCHIVES=1): a setting beside CONFIG.TLV, whose record has no
// room for it.
bool archive_listing_requested();

// BIOS equipment word (its initial video mode field, bits 4 and 5).
std::uint16_t equipment_word();

// For the commands (talliver --add, --report, ...), which answer a shell
// rather than a screen. The full-screen program calls only drive_mapped.
//
// Maps the drive (as SUBST does) to a place on the host for the rest of the
// run, ahead of TALLIVER_DRIVE_<letter> and the drives folder. host_path may
// be relative to the working directory. ERR_FILE_NOT_FOUND (or the host's
// error) when the place is not there: the drive is then left as it was.
int substitute_drive(char letter, std::string_view host_path);
// The media a command's argument stands for, as a drive mapped to it takes
// them: a pattern ('~/floppies/*.img') or "@" and a list file of paths give
// their media in the changer's order, anything else is the one medium it
// names. error is 0, or the DOS error of a list file that cannot be read;
// a pattern that matches nothing gives no media.
std::vector<std::string> media_named_by(const std::string& argument, int& error);
// True when some mapping names the drive (a substitute, the variable, the
// drives folder, or C: as the working directory).
bool drive_mapped(char letter);
// The program's standard output as a file; closing it leaves the
// descriptor itself open.
File open_standard_output(OpenMode mode);
// A file named by a host path (not a DOS path), for writing; error as for
// open_file. It replaces the file there as open_replacing does (the
// temporary is PATH.talliver-new, beside the file a link at PATH names).
File create_host_file(std::string_view host_path, OpenMode mode, int& error);
// True when standard error is a terminal (a command's live count goes there).
bool standard_error_is_terminal();

}  // namespace talliver::dos
