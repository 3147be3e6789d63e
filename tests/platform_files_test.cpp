#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "console/dos_services.h"
#include "platform/dos/host_memory.h"
#include "platform/host_testing.h"
#include "tests/support/host_drive.h"

namespace talliver {
namespace {

using test::HostDrive;

// Names that start with a dot are left out, so "." and ".." never count and neither does a hidden
// host file. A folder that cannot be opened gives an empty set, just as an empty folder does. The
// set sorts, so the order readdir happens to use has no effect on a comparison.
std::set<std::string> host_names(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// For opens that have to succeed. error starts at -1, so the check for 0 also proves that
// open_file stored a result. EXPECT does not end the test: a failed open is reported with its path
// and the unopened File is still handed back.
dos::File open(const std::string& path, dos::OpenMode mode) {
    int error = -1;
    dos::File f = dos::open_file(path, mode, error);
    EXPECT_EQ(error, 0) << path;
    EXPECT_TRUE(f.is_open()) << path;
    return f;
}

TEST(HostFiles, TextModeEndsEveryLineWithCarriageReturnAndLineFeed) {
    HostDrive drive;
    dos::File f = open(drive.dos("report.txt"), dos::OpenMode::write_text);
    EXPECT_TRUE(f.write("one\ntwo\n\nlast"));
    EXPECT_TRUE(f.write("\n"));
    // The position counts bytes as stored, not as passed in: 5 + 5 + 2 + 4 for the first write and
    // 2 for the lone line feed make 18, although the caller wrote only 14 characters.
    EXPECT_EQ(f.tell(), 18);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(drive.tree().read("REPORT.TXT"), "one\r\ntwo\r\n\r\nlast\r\n");
    EXPECT_EQ(host_names(drive.tree().path()), (std::set<std::string>{"REPORT.TXT"}));
}

// A report, the export and the settings replace their file only once it is
// complete: a write that fails, a close that fails and a kill in the middle
// each leave the old file as it was, and nothing beside it but, after the
// kill, the temporary; a complete one takes its place.
TEST(HostFiles, AReplacingFileTakesThePlaceOfTheOldOneOnlyWhenComplete) {
    HostDrive drive;
    const std::string old_text = "the report before\r\n";
    struct Case {
        const char* what;
        dos::FaultOp op;
        bool killed;
    };
    for (const Case& c : {Case{"a full disk", dos::FaultOp::write, false},
                          Case{"a failed close", dos::FaultOp::close, false},
                          Case{"a kill", dos::FaultOp::write, true}}) {
        SCOPED_TRACE(c.what);
        drive.tree().write("DISKRPT.TLV", old_text);
        if (c.killed) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int error = 0;
                dos::File f =
                    dos::open_replacing(drive.dos("DISKRPT.TLV"), dos::OpenMode::write_text, error);
                for (int i = 0; i < 20000; ++i) f.write("a line of the new report\n");
                raise(SIGKILL);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_EQ(drive.tree().read("DISKRPT.TLV"), old_text);
            EXPECT_EQ(host_names(drive.tree().path()),
                      (std::set<std::string>{"DISKRPT.$$$", "DISKRPT.TLV"}));
            continue;
        }
        int error = -1;
        dos::File f =
            dos::open_replacing(drive.dos("DISKRPT.TLV"), dos::OpenMode::write_text, error);
        ASSERT_EQ(error, 0);
        dos::inject_fault(c.op, 1, dos::ERR_NO_SPACE);
        f.write("one line\n");
        f.write("another\n");
        EXPECT_EQ(f.close(), dos::ERR_NO_SPACE);
        dos::clear_faults();
        EXPECT_EQ(drive.tree().read("DISKRPT.TLV"), old_text);
        EXPECT_EQ(host_names(drive.tree().path()), (std::set<std::string>{"DISKRPT.TLV"}));
    }
    int error = -1;
    dos::File f = dos::open_replacing(drive.dos("DISKRPT.TLV"), dos::OpenMode::write_text, error);
    ASSERT_EQ(error, 0);
    EXPECT_TRUE(f.write("the new one\n"));
    EXPECT_EQ(drive.tree().read("DISKRPT.TLV"), old_text);  // until it is complete
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(drive.tree().read("DISKRPT.TLV"), "the new one\r\n");
    EXPECT_EQ(host_names(drive.tree().path()), (std::set<std::string>{"DISKRPT.TLV"}));
}

TEST(HostFiles, BinaryFilesReadBackSeekAndMeasure) {
    HostDrive drive;
    std::string data;
    // Megabytes, so that the disk is asked to start on the file while it is
    // still being written; a pattern that does not repeat every 256 bytes.
    for (int i = 0; i < (9 << 20) + 123; ++i) data.push_back(static_cast<char>(i * 7 + i / 251));
    dos::File out = open(drive.dos("data.bin"), dos::OpenMode::write_binary);
    EXPECT_TRUE(out.write(data.data(), 1000));
    EXPECT_TRUE(out.write(data.data() + 1000, data.size() - 1000));
    EXPECT_EQ(out.length(), static_cast<long>(data.size()));
    EXPECT_TRUE(out.sync());
    EXPECT_EQ(out.close(), 0);

    dos::File in = open(drive.dos("DATA.BIN"), dos::OpenMode::read_binary);
    EXPECT_EQ(in.length(), static_cast<long>(data.size()));
    char record[37];
    ASSERT_EQ(in.read(record, sizeof record), 37);
    EXPECT_EQ(std::string(record, 37), data.substr(0, 37));
    EXPECT_EQ(in.tell(), 37);
    ASSERT_TRUE(in.seek(150000));
    ASSERT_EQ(in.read(record, sizeof record), 37);
    EXPECT_EQ(std::string(record, 37), data.substr(150000, 37));
    ASSERT_TRUE(in.seek(10));
    std::string rest(data.size(), '\0');
    EXPECT_EQ(in.read(rest.data(), rest.size()), static_cast<long>(data.size() - 10));
    EXPECT_EQ(rest.substr(0, data.size() - 10), data.substr(10));
    EXPECT_EQ(in.read(record, sizeof record), 0);
    EXPECT_FALSE(in.write("x"));
    EXPECT_EQ(in.error(), dos::ERR_ACCESS_DENIED);
}

// A mapped file holds the file's bytes; one that cannot be had is refused
// with the error the drive's open gives for it, whichever way it was read.
TEST(HostFiles, AMappedFileHoldsTheBytesOrTheErrorAnOpenGives) {
    HostDrive drive;
    drive.tree().write("DATA.BIN", "mapped bytes");
    drive.tree().write("EMPTY.BIN", "");
    drive.tree().dir("SUB");
    int error = -1;
    const dos::MappedFile data = dos::map_file(drive.dos("DATA.BIN"), error);
    EXPECT_EQ(error, dos::ERR_NONE);
    EXPECT_EQ(std::string(data.bytes().begin(), data.bytes().end()), "mapped bytes");
    EXPECT_TRUE(dos::map_file(drive.dos("EMPTY.BIN"), error).bytes().empty());
    EXPECT_EQ(error, dos::ERR_NONE);
    for (const char* path : {"NOSUCH.BIN", "NODIR\\DATA.BIN", "DATA.BIN\\INNER.BIN", "SUB"}) {
        int opened = -1;
        const dos::File file = dos::open_file(drive.dos(path), dos::OpenMode::read_binary, opened);
        ASSERT_FALSE(file.is_open()) << path;
        ASSERT_NE(opened, dos::ERR_NONE) << path;
        error = -1;
        EXPECT_TRUE(dos::map_file(drive.dos(path), error).bytes().empty()) << path;
        EXPECT_EQ(error, opened) << path;
    }
}

TEST(HostFiles, NamesServicesWorkOnDosNames) {
    HostDrive drive;
    const auto& t = drive.tree();
    t.write("Old Catalogue.tlv", "old");
    t.write("new.tmp", "new");
    // Replacing: the target's host entry is the one that takes the data.
    EXPECT_EQ(dos::rename_file(drive.dos("NEW.TMP"), drive.dos("OLDCAT~1.TLV")), 0);
    EXPECT_EQ(t.read("Old Catalogue.tlv"), "new");
    // The target does not exist this time, so the new host entry takes the DOS spelling in upper
    // case and the long host name is gone.
    EXPECT_EQ(dos::rename_file(drive.dos("OLDCAT~1.TLV"), drive.dos("fresh.tlv")), 0);
    EXPECT_EQ(host_names(t.path()), (std::set<std::string>{"FRESH.TLV"}));
    // A missing source and a target on another drive letter have separate errors. The second
    // source does exist, so the drive letters alone decide that case.
    EXPECT_EQ(dos::rename_file(drive.dos("GONE.TLV"), drive.dos("X.TLV")), dos::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos::rename_file(drive.dos("FRESH.TLV"), "C:\\FRESH.TLV"), dos::ERR_NOT_SAME_DEVICE);

    EXPECT_EQ(dos::make_directory(drive.dos("reports")), 0);
    // The name differs only in case from the one just made, and that is enough to collide. In the
    // next call the parent NO is missing, which is a path error and not a file error.
    EXPECT_EQ(dos::make_directory(drive.dos("REPORTS")), dos::ERR_FILE_EXISTS);
    EXPECT_EQ(dos::make_directory(drive.dos("NO\\SUCH")), dos::ERR_PATH_NOT_FOUND);
    EXPECT_TRUE(dos::file_exists(drive.dos("fresh.tlv")));
    // A directory does not count as an existing file, and remove_file refuses it with access
    // denied instead of reporting it as not found.
    EXPECT_FALSE(dos::file_exists(drive.dos("REPORTS")));
    EXPECT_EQ(dos::remove_file(drive.dos("REPORTS")), dos::ERR_ACCESS_DENIED);
    EXPECT_EQ(dos::remove_file(drive.dos("FRESH.TLV")), 0);
    EXPECT_FALSE(dos::file_exists(drive.dos("FRESH.TLV")));
    EXPECT_EQ(dos::remove_file(drive.dos("FRESH.TLV")), dos::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(host_names(t.path()), (std::set<std::string>{"REPORTS"}));

    // Created right after the listing it changes, and still seen at once.
    dos::File f = open(drive.dos("REPORTS\\A.TXT"), dos::OpenMode::write_binary);
    f.close();
    // 0x37 is the sum of the read-only, hidden, system, directory and archive bits (1 + 2 + 4 +
    // 0x10 + 0x20). It leaves out just the volume label bit, 0x08.
    EXPECT_EQ(test::search_names(drive.dos("REPORTS\\*.*"), 0x37),
              (std::vector<std::string>{".", "..", "A.TXT"}));
    // This file is made behind the back of the dos:: calls, so the second listing has to notice a
    // change that came from the host.
    t.write("REPORTS/b.txt", "");
    EXPECT_EQ(test::search_names(drive.dos("REPORTS\\*.*"), 0x37),
              (std::vector<std::string>{".", "..", "A.TXT", "B.TXT"}));
    int error = -1;
    // "+" is not allowed in a DOS name, and such a name is refused as a bad path even when the
    // file is to be created. Opening a directory as a file is a different case, access denied.
    dos::open_file(drive.dos("BAD+NAME.TXT"), dos::OpenMode::write_binary, error);
    EXPECT_EQ(error, dos::ERR_PATH_NOT_FOUND);
    dos::open_file(drive.dos("REPORTS"), dos::OpenMode::read_binary, error);
    EXPECT_EQ(error, dos::ERR_ACCESS_DENIED);
    // Neither way does a fifo hold the program up.
    ASSERT_EQ(mkfifo(t.at("FIFO").c_str(), 0644), 0);
    // An ordinary open of a fifo waits until something opens the other end, and nothing does here.
    // Both modes therefore have to be turned down without waiting, or the test would never finish.
    for (dos::OpenMode mode : {dos::OpenMode::read_binary, dos::OpenMode::write_binary}) {
        dos::open_file(drive.dos("FIFO"), mode, error);
        EXPECT_EQ(error, dos::ERR_ACCESS_DENIED);
    }
}

// A directory made under a long name gets the 8.3 cut of it, and a path
// through that long name must reach it, as in DOS: an inventory path of
// C:\INVENTORY could otherwise never be written to.
TEST(HostFiles, LongComponentsAreCutTo83OnTheWayThrough) {
    HostDrive drive;
    const auto& t = drive.tree();
    // The cut is plain, with no "~1": INVENTORY has nine letters and keeps eight, the extension
    // 2026 keeps three, and FILE-INVENTORY.TLVX becomes FILE-INV.TLV. Each component is cut on its
    // own, so the long and the short spelling lead to the same place.
    EXPECT_EQ(dos::make_directory(drive.dos("INVENTORY")), 0);
    EXPECT_EQ(host_names(t.path()), (std::set<std::string>{"INVENTOR"}));
    EXPECT_EQ(dos::make_directory(drive.dos("INVENTORY\\ARCHIVES.2026")), 0);
    dos::File f = open(drive.dos("inventory\\archives.2026\\FILE-INVENTORY.TLVX"),
                       dos::OpenMode::write_binary);
    f.close();
    EXPECT_EQ(host_names(t.at("INVENTOR/ARCHIVES.202")), (std::set<std::string>{"FILE-INV.TLV"}));
    EXPECT_TRUE(dos::file_exists(drive.dos("INVENTOR\\ARCHIVES.202\\FILE-INV.TLV")));
    EXPECT_EQ(test::search_names(drive.dos("INVENTORY\\*.*"), 0x37),
              (std::vector<std::string>{".", "..", "ARCHIVES.202"}));
}

TEST(HostFiles, InjectedFaultsFailTheNthCall) {
    HostDrive drive;
    // The number counts calls of that kind from the moment the fault is armed. With 2, the first
    // write passes, the second fails and the third passes again, so a fault fires once and is then
    // used up.
    dos::inject_fault(dos::FaultOp::write, 2, dos::ERR_NO_SPACE);
    dos::File f = open(drive.dos("A.TMP"), dos::OpenMode::write_binary);
    EXPECT_TRUE(f.write("first"));
    EXPECT_FALSE(f.write("second"));
    EXPECT_EQ(f.error(), dos::ERR_NO_SPACE);
    EXPECT_TRUE(f.write("third"));

    dos::inject_fault(dos::FaultOp::sync, 1, dos::ERR_CRITICAL);
    EXPECT_FALSE(f.sync());
    EXPECT_EQ(f.error(), dos::ERR_CRITICAL);
    // ERR_NO_SPACE from the earlier write left no entry here, while ERR_CRITICAL leaves one. The
    // entry's drive counts from A as 0, so X is 23.
    ASSERT_EQ(HostDrive::criticals().size(), 1u);
    EXPECT_EQ(HostDrive::criticals()[0].code, dos::CRIT_WRITE_FAULT);
    EXPECT_EQ(HostDrive::criticals()[0].drive, 'X' - 'A');
    dos::inject_fault(dos::FaultOp::close, 1, dos::ERR_NO_SPACE);
    // A failing close still gives up the handle, so there is no second try. The text read back
    // shows that the failed write stored no part of "second".
    EXPECT_EQ(f.close(), dos::ERR_NO_SPACE);
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(drive.tree().read("A.TMP"), "firstthird");

    dos::inject_fault(dos::FaultOp::open_write, 1, dos::ERR_ACCESS_DENIED);
    int error = -1;
    EXPECT_FALSE(dos::open_file(drive.dos("B.TMP"), dos::OpenMode::write_text, error).is_open());
    EXPECT_EQ(error, dos::ERR_ACCESS_DENIED);
    EXPECT_TRUE(
        open(drive.dos("A.TMP"), dos::OpenMode::read_binary).is_open());  // reads are not counted

    // Faults of different kinds stay armed side by side and count separately, so these three can
    // be set in advance and met in another order.
    dos::inject_fault(dos::FaultOp::rename, 1, dos::ERR_CRITICAL);
    dos::inject_fault(dos::FaultOp::remove, 2, dos::ERR_ACCESS_DENIED);
    dos::inject_fault(dos::FaultOp::mkdir, 1, dos::ERR_NO_SPACE);
    EXPECT_EQ(dos::rename_file(drive.dos("A.TMP"), drive.dos("C.TMP")), dos::ERR_CRITICAL);
    EXPECT_EQ(dos::make_directory(drive.dos("D")), dos::ERR_NO_SPACE);
    // A call that fails for its own reason is counted too: removing NONE is the first remove,
    // which makes A.TMP the second and the one that is refused.
    EXPECT_EQ(dos::remove_file(drive.dos("NONE")), dos::ERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos::remove_file(drive.dos("A.TMP")), dos::ERR_ACCESS_DENIED);
    EXPECT_EQ(host_names(drive.tree().path()), (std::set<std::string>{"A.TMP"}));
    // Armed for the very next remove and then cleared, so the remove below goes through.
    dos::inject_fault(dos::FaultOp::remove, 1, dos::ERR_ACCESS_DENIED);
    dos::clear_faults();
    EXPECT_EQ(dos::remove_file(drive.dos("A.TMP")), 0);
}

TEST(HostFiles, ConTakesEverythingAndShowsNothing) {
    HostDrive drive;
    // CON is a device name here: the write and the close succeed, yet no host file called CON may
    // appear in the folder.
    dos::File con = open("CON", dos::OpenMode::write_text);
    EXPECT_TRUE(con.write("a report line\n"));
    EXPECT_EQ(con.close(), 0);
    EXPECT_TRUE(host_names(drive.tree().path()).empty());
}

// Saves and restores the printer setting around each test, since the environment is shared by the
// whole process. The stall timeout is shortened for the test and set to 3000 afterwards, so a
// printer that stops reading is given up on sooner.
class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* printer = std::getenv("TALLIVER_PRINTER");
        if (printer) saved_ = printer;
        dos::set_printer_stall_timeout(200);
    }
    void TearDown() override {
        if (saved_.empty())
            unsetenv("TALLIVER_PRINTER");
        else
            setenv("TALLIVER_PRINTER", saved_.c_str(), 1);
        dos::set_printer_stall_timeout(3000);
    }
    // Lines enough to fill any pipe several times over.
    static void print_long_report(dos::File& prn, int& failed_writes) {
        // 99 marks and a line feed go in and 101 bytes come out, because text mode adds a carriage
        // return. 20000 lines are 2,020,000 bytes. Failures are counted and not checked here, so
        // tests that want failed writes can use it as well.
        const std::string line(99, '#');
        for (int i = 0; i < 20000; ++i)
            if (!prn.write(line + "\n")) ++failed_writes;
    }
    HostDrive drive;
    // Stays empty when the variable was not set, which tells TearDown to remove it instead of
    // setting it to nothing.
    std::string saved_;
};

TEST_F(Printer, APathIsAppendedTo) {
    setenv("TALLIVER_PRINTER", drive.tree().at("lp0").c_str(), 1);
    // Each round opens and closes the printer anew. The second must add to the first report and
    // not replace it, and the form feed passes through unchanged while line feeds gain a carriage
    // return.
    for (const char* text : {"page one\n\f", "page two\n"}) {
        dos::File prn = open("PRN", dos::OpenMode::write_text);
        EXPECT_TRUE(prn.write(text));
        EXPECT_EQ(prn.close(), 0);
    }
    EXPECT_EQ(drive.tree().read("lp0"), "page one\r\n\fpage two\r\n");
}

TEST_F(Printer, ACommandGetsTheReportOnItsInput) {
    // A leading "|" makes the rest a command that reads the report on its input. The size is
    // checked straight after close(), so close must wait until the command has finished.
    setenv("TALLIVER_PRINTER", ("|cat > " + drive.tree().at("printed")).c_str(), 1);
    dos::File prn = open("prn", dos::OpenMode::write_text);
    int failed = 0;
    print_long_report(prn, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(prn.close(), 0);
    EXPECT_EQ(drive.tree().read("printed").size(), 20000u * 101);
    EXPECT_TRUE(HostDrive::criticals().empty());
}

TEST_F(Printer, ACommandThatEndsEarlyIsAWriteFaultNotAHang) {
    // Three ways to lose the reader: one stops after 10 bytes, one exits without reading, and one
    // cannot be started by the shell. The long report makes sure that writing goes on after the
    // reader has gone.
    for (const char* command : {"|head -c 10 >/dev/null", "|exit 3", "|no-such-printer-command"}) {
        // The list is shared, so without this a later command could pass on the entries of an
        // earlier one.
        HostDrive::criticals().clear();
        setenv("TALLIVER_PRINTER", command, 1);
        dos::File prn = open("PRN", dos::OpenMode::write_text);
        int failed = 0;
        print_long_report(prn, failed);
        prn.close();
        EXPECT_GT(failed, 0) << command;
        ASSERT_FALSE(HostDrive::criticals().empty()) << command;
        for (const auto& call : HostDrive::criticals()) {
            EXPECT_EQ(call.code, dos::CRIT_WRITE_FAULT) << command;
            EXPECT_FALSE(call.disk_error) << command;
        }
    }
}

TEST_F(Printer, ACommandThatFailsAfterAShortReportFaultsAtTheClose) {
    // cat takes the whole report, so the write has nothing to complain of. The failure exists only
    // as the command's exit status, which is not known before the close.
    setenv("TALLIVER_PRINTER", "|cat >/dev/null; exit 1", 1);
    dos::File prn = open("PRN", dos::OpenMode::write_text);
    EXPECT_TRUE(prn.write("one line\n"));
    EXPECT_EQ(prn.close(), dos::ERR_CRITICAL);
    ASSERT_EQ(HostDrive::criticals().size(), 1u);
    EXPECT_EQ(HostDrive::criticals()[0].code, dos::CRIT_WRITE_FAULT);
}

TEST_F(Printer, ACommandThatStopsReadingGoesOffLine) {
    // exec puts sleep in the place of the shell, so the process at the other end stays alive but
    // never reads. The pipe fills, and the stall timeout has to turn the waiting write into a
    // failure.
    setenv("TALLIVER_PRINTER", "|exec sleep 3", 1);
    dos::File prn = open("PRN", dos::OpenMode::write_text);
    int failed = 0;
    print_long_report(prn, failed);
    EXPECT_GT(failed, 0);
    EXPECT_EQ(prn.close(), dos::ERR_CRITICAL);
    ASSERT_FALSE(HostDrive::criticals().empty());
    EXPECT_EQ(HostDrive::criticals()[0].code, dos::CRIT_WRITE_FAULT);
}

TEST_F(Printer, NoPrinterAtAllIsNotReadyAtTheOpen) {
    unsetenv("TALLIVER_PRINTER");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder is empty, so a search of PATH finds no print command. PATH goes back before the
    // ASSERT below, which would leave the test early if it failed.
    setenv("PATH", drive.tree().path().c_str(), 1);
    int error = -1;
    EXPECT_FALSE(dos::open_file("PRN", dos::OpenMode::write_text, error).is_open());
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(error, dos::ERR_CRITICAL);
    ASSERT_EQ(HostDrive::criticals().size(), 1u);
    EXPECT_EQ(HostDrive::criticals()[0].code, dos::CRIT_NOT_READY);
    EXPECT_FALSE(HostDrive::criticals()[0].disk_error);

    setenv("TALLIVER_PRINTER", "/nonexistent/dir/lp0", 1);
    EXPECT_FALSE(dos::open_file("PRN", dos::OpenMode::write_text, error).is_open());
    EXPECT_EQ(error, dos::ERR_CRITICAL);
}

TEST(HostMemory, TheBudgetLessWhatTheCatalogueHolds) {
    using dos::host::parse_memory_budget;
    // A bare number is bytes, K, M and G multiply by powers of 1024 in either case, and a "B" may
    // follow: 64K is 65536. An unknown letter spoils the whole text; it is not read as far as it
    // makes sense.
    EXPECT_EQ(parse_memory_budget("1000"), 1000u);
    EXPECT_EQ(parse_memory_budget("64K"), 65536u);
    EXPECT_EQ(parse_memory_budget("3m"), 3u << 20);
    EXPECT_EQ(parse_memory_budget("2G"), 2ull << 30);
    EXPECT_EQ(parse_memory_budget("2GB"), 2ull << 30);
    for (const char* bad : {"", "lots", "12X", "5KQ"})
        EXPECT_FALSE(parse_memory_budget(bad)) << bad;

    dos::set_memory_budget(1000000);
    const std::uint64_t before = dos::free_memory();
    dos::account_memory(250000);
    EXPECT_EQ(dos::free_memory(), before - 250000);
    // The account now stands at 5,250,000 against a budget of 1,000,000, and the free figure stops
    // at 0 instead of wrapping round. The account itself keeps the true sum, or giving back
    // 5,250,000 would not lead to the starting value again.
    dos::account_memory(5000000);
    EXPECT_EQ(dos::free_memory(), 0u);
    dos::account_memory(-5250000);
    EXPECT_EQ(dos::free_memory(), before);
    // Leaves a budget of 16 GiB for what runs later in the same process.
    dos::set_memory_budget(std::uint64_t{1} << 34);
}

// Blocks from the heap and blocks of whole huge pages alike hold every byte
// asked for, first to last, and keep them through a move; the mapped ones
// start on a huge page, so that the kernel can back all of them with one.
// Two units filled with records of 152 bytes fall 16 short and still map.
TEST(HostMemory, BlocksHoldEveryByteAskedForAndMoveWhole) {
    const std::size_t two_units_of_records = 2 * dos::BLOCK_UNIT / 152 * 152;
    for (const std::size_t bytes :
         {std::size_t{0}, std::size_t{100}, two_units_of_records, (std::size_t{4} << 20) - 1,
          std::size_t{4} << 20, (std::size_t{9} << 20) + 3}) {
        SCOPED_TRACE(bytes);
        dos::MemoryBlock block = dos::allocate_block(bytes);
        ASSERT_TRUE(block);
        EXPECT_EQ(block.size(), bytes);
        for (std::size_t i = 0; i < bytes; i += 4096) block.data()[i] = static_cast<char>(i >> 12);
        if (bytes) block.data()[bytes - 1] = 'z';
        if (bytes >= two_units_of_records) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % (std::size_t{2} << 20), 0u);
        }
        dos::MemoryBlock moved;
        moved = std::move(block);
        EXPECT_FALSE(block);
        ASSERT_EQ(moved.size(), bytes);
        for (std::size_t i = 0; i + 1 < bytes; i += 4096)
            ASSERT_EQ(moved.data()[i], static_cast<char>(i >> 12));
        if (bytes) {
            EXPECT_EQ(moved.data()[bytes - 1], 'z');
        }
        dos::MemoryBlock again(std::move(moved));
        EXPECT_EQ(again.size(), bytes);
    }
}

TEST(HostDisplay, TheEquipmentWordReadsMonochromeWithoutColours) {
    const char* term = std::getenv("TERM");
    const std::string saved_term = term ? term : "";
    unsetenv("NO_COLOR");
    setenv("TERM", "xterm-256color", 1);
    // Bits 4 and 5 of the PC equipment word hold the video mode, and both set means monochrome. A
    // terminal that is "dumb" or unset reads that way.
    EXPECT_EQ(dos::equipment_word() & 0x30, 0x00);
    setenv("TERM", "dumb", 1);
    EXPECT_EQ(dos::equipment_word() & 0x30, 0x30);
    unsetenv("TERM");
    EXPECT_EQ(dos::equipment_word() & 0x30, 0x30);
    setenv("TERM", "xterm", 1);
    // NO_COLOR outweighs the terminal type: TERM names a colour terminal again here, and the word
    // still has to say monochrome.
    setenv("NO_COLOR", "1", 1);
    EXPECT_EQ(dos::equipment_word() & 0x30, 0x30);
    unsetenv("NO_COLOR");
    if (term)
        setenv("TERM", saved_term.c_str(), 1);
    else
        unsetenv("TERM");
}

}  // namespace
}  // namespace talliver
