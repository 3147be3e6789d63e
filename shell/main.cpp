// talliver: a full-screen disk inventory.
#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "platform/terminal/terminal.h"
#include "shell/program.h"

namespace {

void print_usage() {
    std::puts(
        "Usage: talliver [DISPLAY LABELS DRIVE PATH INFO SUBDIRS]\n"
        "\n"
        "A full-screen inventory of the files on your disks, kept in FILE-INV.TLV\n"
        "and DISK-INV.TLV in an inventory directory of your choice.\n"
        "\n"
        "With six arguments the settings come from the command line instead of\n"
        "CONFIG.TLV in the current directory:\n"
        "  DISPLAY  C colour or B monochrome     LABELS   Y may write volume labels, N never\n"
        "  DRIVE    drive to take inventory of   PATH     inventory directory, e.g. C:\\DATA\n"
        "  INFO     Y show information screens   SUBDIRS  D reports show subdirectories\n"
        "With fewer, the arguments are ignored.\n"
        "\n"
        "Drives: TALLIVER_DRIVE_A=/path/to/dir-or-image maps drive A: (likewise B: to Z:),\n"
        "or a link named a: in ~/.config/talliver/drives; C: is the current directory.\n"
        "A CD image (.iso) or a CD/DVD drive (/dev/sr0) maps as a read-only drive.\n"
        "Printer: TALLIVER_PRINTER=\"|lp -d office\" or a device path.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Six arguments are the settings, whatever they spell; with fewer they
    // are otherwise ignored, so --help and --version count wherever they stand.
    for (int i = 1; i < argc && argc < 7; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_usage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("TALLIVER.EXE Version 2.10");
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
    int status = talliver::run_program(argc, argv);
    // What the program drew last stays behind in the terminal, as it does on
    // the PC: an early end (out of memory at the load) must not leave the
    // screen of a step that went before it.
    talliver::screen_show();
    talliver::attach_console(nullptr);
    terminal.reset();
    talliver::restore_terminal();
    return status;
}
