#pragma once
// Front ends for the benchmarks that walk a disk without the catalogue and
// the screen: a progress that shows nothing and asks nothing, and a sink
// that only counts what the walk hands over.

#include <string_view>

#include "inventory/disk_walk.h"
#include "store/scan_sink.h"

namespace talliver::bench {

class QuietProgress : public ScanProgress {
public:
    bool checkpoint() override { return true; }
    void searching(std::string_view) override {}
    void search_failed(int) override {}
    void describe(DiskFacts&) override {}
    void file_found(const FileEntry&) override {}
    void directory_read(std::string_view) override {}
    void out_of_room() override {}
};

class CountingSink : public ScanSink, public QuietProgress {
public:
    long files = 0;
    long directories = 0;

    bool disk_begins(const char*) override { return true; }
    bool directory_begins(std::string_view, const DiskFacts&, const DirectoryWhole&) override {
        ++directories;
        return true;
    }
    bool file(FileEntry&, const FileWhole&) override {
        ++files;
        return true;
    }
    void directory_ends() override {}
};

}  // namespace talliver::bench
