#pragma once
// Read-ahead of directory listings. A walk of a tree lists a directory and
// then, soon after, its subdirectories; worker threads read those ahead (the
// names and an lstat of every entry) so the walk finds them ready.
//
// A listing read ahead is used only while the directory is unchanged since
// (same identity, modification and change times, read clear of the last
// change) and only for a short while, and each is used once. At most a
// bounded number of directories are ahead at a time; requests beyond that
// are dropped, which only costs the walk its own reading.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/host_listing.h"

namespace talliver::dos::host {

// Queues the directories (host paths), in the order the walk will want them.
void read_ahead(std::vector<std::string> host_dirs);

// True when host_dir was read ahead and may be used: st is the directory's
// own stat and raw its entries from that reading, read_at when it began.
// Waits when a worker is reading it at that moment.
bool take_read_ahead(const std::string& host_dir, struct stat& st, std::vector<RawEntry>& raw,
                     long long& read_at);

}  // namespace talliver::dos::host
