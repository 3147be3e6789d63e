#pragma once
// The walk of one disk through the DOS services: the root, then every
// subdirectory breadth first, each searched for every entry but the volume
// label. What it reads goes to a ScanSink (store/scan_sink.h), the records'
// side; what the person taking the disk sees and says goes to a
// ScanProgress, the front end's side. The walk owns the order of both: a
// front end that draws and a sink that records see every call in the order
// the full-screen scan has always made them.

#include <cstddef>
#include <string_view>

#include "store/catalogue.h"
#include "store/scan_sink.h"

namespace talliver {

class ScanProgress {
public:
    virtual ~ScanProgress() = default;
    // Before the root is searched, once the root's files are in, and before
    // each subdirectory is searched. False stops the walk (the front end has
    // made its stop).
    virtual bool checkpoint() = 0;
    // A directory is about to be searched, by its whole pattern ("A:\*.*",
    // "A:\A\B\*.*").
    virtual void searching(std::string_view pattern) = 0;
    // That search failed with a DOS error: for the root nothing more comes
    // (the disk is unreadable and the catalogue untouched); a subdirectory
    // still begins and ends, with no files.
    virtual void search_failed(int error) = 0;
    // The root was read and the disk begun: facts holds the name, the date
    // and the free space, and the front end gives the description.
    virtual void describe(DiskFacts& facts) = 0;
    // A file, just before the sink takes it.
    virtual void file_found(const FileEntry& work) = 0;
    // A directory's files are all handed over ("" for the root).
    virtual void directory_read(std::string_view relative) = 0;
    // The sink had no room for a record: the front end's stop. The walk
    // ends stopped after it.
    virtual void out_of_room() = 0;
    // An archive (its whole path below the root, "GAMES\DOOM.ZIP") was
    // recorded with what could be read of it safely, and what stopped the
    // rest: one line for the person taking the disk, and the walk goes on.
    // A recorder that shows nothing may leave it as it is.
    virtual void archive_trouble(std::string_view /*archive*/, std::string_view /*text*/) {}
};

struct WalkOptions {
    // Archives are opened and their members recorded below a directory
    // named after each (archives/).
    bool archives = false;
    // The archives inside an archive are read and listed when it is opened,
    // in one reading of it, and held until the walk reaches each; once
    // their members come to this many, the rest are read as the walk
    // reaches each, the outer archive read again for each, so that a large
    // archive of archives costs no more memory than one archive.
    std::size_t nested_members_held = 65536;
};

enum class ScanEnd {
    taken,       // every directory was handed over
    unreadable,  // the root's search failed: nothing was handed over
    stopped,     // a checkpoint or a full sink stopped the walk
};

// drive_spec is "X:\*.*". facts comes with the disk name and the date taken;
// the walk adds the free space and the front end the description. work is
// the caller's FileEntry-shaped template, reused for every file.
ScanEnd walk_disk(std::string_view drive_spec, DiskFacts& facts, FileEntry& work, ScanSink& sink,
                  ScanProgress& progress, const WalkOptions& options = {});

}  // namespace talliver
