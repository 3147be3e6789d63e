#pragma once
// Read-ahead of directory listings. A walk of a tree lists a directory and
// then, soon after, its subdirectories; worker threads read those ahead (the
// names and an lstat of every entry) and put them in order with their
// aliases, so the walk finds them ready and its processor free for its own
// work.
//
// A listing read ahead is used only while the directory is unchanged since
// (same identity, modification and change times, read clear of the last
// change), only within a quarter of a second, and only once. The program's
// own changes to a directory drop its reading, and so does the listing of a
// drive's root, where every walk of a disk begins; a file changed by another
// program in the moment between a reading and its use may show as it was, as
// it could in any search running beside such a change. At most a bounded
// number of readings are held ahead of the walk. While readings have to go
// to the disk (a tree not in the cache), more workers join, so that the
// disk has many requests at once.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/drives/host_dirs.h"

namespace talliver::dos::host {

// Queues the directories (host paths, the drive's root their first
// root_length bytes, root_dev its device), in the order the walk will want
// them. The workers reach each one from the root (open_host_path), and
// prepare its listing as the walk would (read_listing).
void read_ahead(std::vector<std::string> host_dirs, std::size_t root_length, dev_t root_dev);

// True when host_dir was read ahead and may be used: now is the directory's
// own stat as the caller finds it (through its own handle), and the reading
// must have found the same; listing is what that reading made, read_at when
// it began. Waits when a worker is reading it at that moment.
bool take_read_ahead(const std::string& host_dir, const struct stat& now, PreparedListing& listing,
                     long long& read_at);

// False where no worker reads ahead (a single processor): no reading is
// worth looking for.
bool reading_ahead();

void forget_read_ahead(const std::string& host_dir);
void forget_all_read_ahead();

// Whether a reading just made calls for another worker: it had to go to the
// disk, and so did at least a quarter of the recent readings (counted over
// the last 32 to 64, once there are 8). A tree in the cache with a few blocks
// evicted would otherwise grow to every worker and keep them all, and on two
// processors sixteen workers cost more in switches than they read.
class DiskReadings {
public:
    bool grow_after(bool from_disk);

private:
    int recent_ = 0;
    int from_disk_ = 0;
};

}  // namespace talliver::dos::host
