#pragma once
// The full-screen scan of one disk for Add/Update: the disk named (its label
// or the naming dialogue), then the walk of disk_walk.h into the catalogue
// (CatalogueSink), shown in the scan window, the free memory guarded, failed
// searches noticed and the description asked, replacing whatever the
// catalogue held under that disk name. A second front end takes the same
// walk with its own ScanProgress.

#include <string_view>

#include "console/dos_services.h"
#include "console/messages.h"
#include "inventory/disk_naming.h"
#include "settings/settings.h"
#include "store/catalogue.h"

namespace talliver {

// work is the caller's FileEntry-shaped template, reused for every file.
// scan_spec holds "X:\*.*" and is restored before returning. end_program
// after the out-of-memory stop. aids: what the naming consults
// (settle_disk_name; the catalogue is always this one). sitting, when not
// null, gets the name of a disk taken, with medium's name; the catalogue
// keeps medium's source as where the disk was taken from.
//
// A disk the catalogue held under the name is said while the name and the
// description are asked (the disk it replaces), its description is offered,
// and after the walk the work window says what changed.
Flow scan_disk(Inventory& inventory, char scan_spec[64], FileEntry& work, const RunPaths& paths,
               char label_option, const char* date_text, const NamingAids& aids = {},
               TakenNames* sitting = nullptr, const dos::MediumInDrive& medium = {});

}  // namespace talliver
