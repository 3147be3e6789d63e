#pragma once
// The catalogue site: a folder that a browser opens from file:// with no
// server and no network. index.html names the page's script and style sheet
// and the manifest (the disks table); the manifest names one data file a
// disk and the search parts; all of them live in s/ under a name made from
// a hash of their text, so a file once written never changes.
//
// Writing (or bringing up to date) a site writes the data files that are
// not there yet, then index.html aside and renames it into place: that
// rename is the switch from the old site to the new one, so a writer killed
// at any point leaves one or the other whole. Files that the new index.html
// no longer reaches are removed after the switch.

#include <cstddef>
#include <functional>
#include <string>

#include "store/catalogue.h"

namespace talliver {

struct SiteWritten {
    std::size_t disks = 0;
    std::size_t disks_rewritten = 0;  // disk files written this time; the rest were there
    std::size_t files_written = 0;    // every file written, index.html included
};

// Called as the work goes on with the catalogue's files handled so far and
// in all.
using SiteProgress = std::function<void(std::size_t done, std::size_t total)>;

// Writes the site of the catalogue into folder, which is made when missing
// (its parent must exist). A folder that holds anything but a site of ours
// is refused. False with reason (one line naming folder) when nothing was
// switched: the folder is then as it was, but for data files the next
// writer reuses or clears.
bool write_site(const Inventory& inventory, const std::string& folder, const SiteProgress& progress,
                SiteWritten& written, std::string& reason);

// The line in index.html by which a later writer knows the site as ours.
inline constexpr const char* SITE_MARK =
    "<meta name=\"generator\" content=\"TALLIVER catalogue site\">";

}  // namespace talliver
