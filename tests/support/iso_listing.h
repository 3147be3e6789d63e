#pragma once
// ISO 9660 images for the tests, made by the system's own tools (genisoimage,
// xorriso), and what `isoinfo -l` says they hold: the records of the primary
// volume descriptor's tree, names as recorded (";1" included), the recorded
// date, the flags byte and the first sector of each.

#include <map>
#include <string>
#include <vector>

namespace talliver::test {

struct IsoRecord {
    std::string name;  // "README.TXT;1", "SUB", "." and ".."
    unsigned long long size = 0;
    int year = 0, month = 0, day = 0;  // as recorded, in the recorder's zone
    unsigned flags = 0;                // 02h directory, 01h hidden, 80h more extents follow
    unsigned long lsn = 0;
};

// Directory path as isoinfo names it ("/", "/SUB/DEEPER/") to its records in
// the order isoinfo gives them, which is the order on the disc.
using IsoTree = std::map<std::string, std::vector<IsoRecord>>;

// isoinfo -l of the image, parsed; empty when isoinfo is missing or fails.
IsoTree isoinfo_listing(const std::string& image);

// The name as a drive shows it before any alias: without ";1" and without
// the "." of a name without extension.
std::string iso_name(const std::string& recorded);

// Runs the image maker (a command line ending in the options, the output and
// the source are appended: "-o IMAGE SOURCE") in TZ zone; true on success.
bool make_iso(const std::string& maker, const std::string& image, const std::string& source,
              const char* zone = "UTC");

}  // namespace talliver::test
