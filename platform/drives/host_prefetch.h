#pragma once
// Read-ahead of directory listings. A walk of a tree lists a directory and
// then, soon after, its subdirectories; worker threads read those ahead (the
// names and an lstat of every entry) so the walk finds them ready.
//
// A listing read ahead is used only while the directory is unchanged since
// (same identity, modification and change times, read clear of the last
// change), only within a quarter of a second, and only once. The program's
// own changes to a directory drop its reading, and so does the listing of a
// drive's root, where every walk of a disk begins; a file changed by another
// program in the moment between a reading and its use may show as it was, as
// it could in any search running beside such a change. At most a bounded
// number of readings are held ahead of the walk.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/drives/host_listing.h"

namespace talliver::dos::host {

// Queues the directories (host paths, the drive's root their first
// root_length bytes), in the order the walk will want them. The workers
// reach each one level by level from the root (open_host_path).
void read_ahead(std::vector<std::string> host_dirs, std::size_t root_length);

// True when host_dir was read ahead and may be used: now is the directory's
// own stat as the caller finds it (through its own handle), and the reading
// must have found the same; raw is its entries from that reading, read_at
// when it began. Waits when a worker is reading it at that moment.
bool take_read_ahead(const std::string& host_dir, const struct stat& now,
                     std::vector<RawEntry>& raw, long long& read_at);

void forget_read_ahead(const std::string& host_dir);
void forget_all_read_ahead();

}  // namespace talliver::dos::host
