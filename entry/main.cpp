// talliver: a full-screen disk inventory, and its commands from the shell.
// The one entry of both: an argument list that is a command goes to
// commands/, anything else to the full-screen program of shell/; what both
// use lies below both (settings/, store/, console/, platform/ ...), and
// neither includes the other.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "commands/command_line.h"
#include "commands/run_command.h"
#include "console/screen.h"
#include "console/version.h"
#include "platform/terminal/terminal.h"
#include "shell/program.h"

namespace {

// Every environment variable the program (and scripts/start.sh) reads is
// named here; the lines stay within 80 columns.
void print_usage() {
    std::fputs("Usage: talliver [DISPLAY LABELS DRIVE PATH INFO SUBDIRS]\n"
               "       talliver --add [--description TEXT] [--name NAME | --name-from-file]\n"
               "                      [--keep] [--changes] [--archives] MEDIUM...\n"
               "       talliver --report KIND [--output FILE] [--dos] [--subdirs|--no-subdirs]\n"
               "                      [--long-names]\n"
               "       talliver --export [--fields LIST] [--csv] [--output FILE] [--dos]\n"
               "       talliver --delete NAME...\n"
               "       talliver --find TEXT [--disk PATTERN] [--count]\n"
               "       talliver --html DIR\n"
               "       talliver --help | --version\n"
               "\n"
               "A full-screen inventory of the files on your disks, kept in FILE-INV.TLV\n"
               "and DISK-INV.TLV in an inventory directory of your choice.\n"
               "\n"
               "With six arguments the settings come from the command line instead of\n"
               "CONFIG.TLV in the current directory:\n"
               "  DISPLAY  C colour, B monochrome       LABELS   Y may write labels, N never\n"
               "  DRIVE    drive to take inventory of   PATH     inventory directory, C:\\DATA\n"
               "  INFO     Y show information screens   SUBDIRS  D reports show subdirectories\n"
               "With fewer, the arguments are ignored, and these may stand among them:\n"
               "  --help     this text\n"
               "  --version  the program's version\n"
               "\n"
               "Commands, on the catalogue that CONFIG.TLV here names (or --inventory DIR):\n"
               "  --add MEDIUM...     take each directory, disk image or device as Add/Update\n"
               "                      does; the disk name is its label, else its file name;\n"
               "                      a name the same run took already is refused; a\n"
               "                      quoted pattern or @list.txt as a drive takes them\n"
               "  --description TEXT  the description of the disks --add takes (else a disk\n"
               "                      taken again keeps its own, a new one takes the first\n"
               "                      line of a FILE_ID.DIZ at its root, or is blank)\n"
               "  --name NAME         the disk name of the one MEDIUM, in place of its label\n"
               "  --name-from-file    every medium named after its file (GAMES2.IMG: GAMES2)\n"
               "  --keep              replace no disk the catalogue holds (refused instead)\n"
               "  --changes           list each file added (+), removed (-) or changed (~)\n"
               "                      since the disk was taken last, on standard output\n"
               "  --archives          also the members of every archive (ZIP, LZH, ARJ, ARC,\n"
               "                      ZOO, CAB, RAR, 7z, tar, tar.gz, tar.bz2, self-extracting\n"
               "                      .EXE), as a directory named after the archive\n"
               "  --report KIND       a report on standard output: disk, subdir, summary,\n"
               "                      duplicates, names, disk=PATTERN or file=PATTERN\n"
               "  --output FILE       the report or the export into FILE instead\n"
               "  --dos               CR LF and form feeds, as the report files hold them\n"
               "  --subdirs, --no-subdirs\n"
               "                      reports with or without subdirectory names\n"
               "  --long-names        beside each file's line its long name and its folder's\n"
               "                      long or whole path, where they differ from the record\n"
               "  --export            the delimited export's lines; --fields 1,3,6-9 picks\n"
               "                      fields as the export lists them, 13 to 18 the long\n"
               "                      name, whole size, path, long path, count, free space\n"
               "  --csv               the export as CSV for spreadsheets: a header row,\n"
               "                      quoted fields, attributes as RHSA, ISO dates\n"
               "  --delete NAME...    remove these disks from the catalogue\n"
               "  --find TEXT         the files whose 8.3 or long name holds TEXT (a path\n"
               "                      piece with \\, as \\GAMES\\; a DOS pattern with * or ?),\n"
               "                      one line each: disk, path, size, date, time, long\n"
               "                      name, between tabs; exit 0 found, 1 none, 2 error\n"
               "  --disk PATTERN      --find on the disks PATTERN matches (GAMES*) only\n"
               "  --count             --find prints the number of files only\n"
               "  --html DIR          the catalogue as a site in DIR: open DIR/index.html in\n"
               "                      a browser (no server, no network); again, to update\n"
               "  --inventory DIR     the inventory directory in place of CONFIG.TLV's\n"
               "Exit status: 0 done; 1 some media or names failed, the others were done;\n"
               "2 nothing was changed (the message says why).\n"
               "\n"
               "The catalogue:\n"
               "  Long names, whole paths, sizes, counts and free space beyond what the\n"
               "  records hold are kept beside them in FULL-INV.TLV, saved with the pair;\n"
               "  FIND-INV.TLV, written after every save, is the index that --find reads.\n"
               "  Every save keeps the pair it replaces as FILE-INV.BAK and DISK-INV.BAK;\n"
               "  copy them over the .TLV files to go back. The first talliver on an\n"
               "  inventory directory holds it until it ends: a second full-screen one runs\n"
               "  read only (reports and the export work, nothing is saved), and --add and\n"
               "  --delete wait five seconds for it, then give up.\n"
               "\n"
               "Environment:\n"
               "  TALLIVER_DRIVE_A to TALLIVER_DRIVE_Z\n"
               "                    a directory, a FAT disk image or a block device holding\n"
               "                    one, a CD image (.iso) or CD/DVD drive (/dev/sr0), read\n"
               "                    only; or a list of media taken one a disk: a pattern\n"
               "                    ('~/floppies/*.img') or @ and a file of paths, one a line\n"
               "  XDG_CONFIG_HOME   its talliver/drives folder maps drives by links named\n"
               "                    a: to z: (default HOME/.config/talliver/drives); C: is\n"
               "                    otherwise the current directory, other drives not ready\n"
               "  TALLIVER_PRINTER  the printer: \"|lp -d office\" pipes into a command, a path\n"
               "                    is a file or device appended to; unset, lp on the PATH\n"
               "  TALLIVER_MEMORY   memory for the catalogue in bytes, or with K, M or G\n"
               "                    (64M); by default the machine's available memory\n"
               "  NO_COLOR          not empty: black and white without the colour question\n"
               "  TALLIVER_ARCHIVES 1: Add/Update records archives' members, as --archives\n"
               "  TERM, LANG, LC_ALL, LC_CTYPE\n"
               "                    the terminal and its character set (UTF-8 for the glyphs)\n"
               "  TZ                the time zone of file times and of the date of the run\n"
               "  TALLIVER_HOME     the folder scripts/start.sh runs the program in, and so\n"
               "                    drive C: and the place of CONFIG.TLV (default ~/talliver)\n"
               "\n"
               "Real disks:\n"
               "  A USB floppy drive, a card reader or a stick is a block device; lsblk shows\n"
               "  it (TALLIVER_DRIVE_A=/dev/sdb). Reading it needs its group (ls -l /dev/sdb;\n"
               "  usually disk: sudo adduser $USER disk, then log in again). A CD drive is\n"
               "  /dev/sr0 (group cdrom), or map an .iso image. An image file needs no\n"
               "  group; udisksctl loop-setup -r -f FILE makes one a device without root.\n"
               "  A shelf of images, TALLIVER_DRIVE_A='~/floppies/*.img', puts the next\n"
               "  image in at each disk and offers its name for a disk without a label.\n",
               stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) would end the program in the middle of a
    // save or a report without a word; ignored, it makes the write fail with
    // EFBIG, which is met as a full disk is.
    std::signal(SIGXFSZ, SIG_IGN);
    // A first argument that begins with "--" is a command, which answers the
    // shell and never opens the full-screen program.
    if (talliver::is_command(argc, argv)) return talliver::run_command(argc, argv, print_usage);
    // Six arguments are the settings, whatever they spell; with fewer they
    // are otherwise ignored, so --help and --version count wherever they stand.
    for (int i = 1; i < argc && argc < 7; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_usage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts(talliver::VERSION_LINE);
            return 0;
        }
    }
    auto terminal = talliver::open_terminal_console();
    if (!terminal) {
        // The terminal backend has said why; this names the program's need.
        std::fputs("talliver: runs in a terminal of at least 80 x 25 (standard input and output)\n",
                   stderr);
        return 1;
    }
    talliver::attach_console(terminal.get());
    bool ended_normally = false;
    int status = talliver::run_program(argc, argv, &ended_normally);
    // A normal end leaves the shell's screen as it was. What an early end
    // drew last (out of memory at the load) stays behind in the terminal,
    // and not the screen of a step that went before it.
    talliver::screen_show();
    if (ended_normally) talliver::leave_terminal_as_found();
    talliver::attach_console(nullptr);
    terminal.reset();
    talliver::restore_terminal();
    return status;
}
