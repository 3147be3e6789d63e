#pragma once
// The step every command shares: where the catalogue is (CONFIG.TLV in the
// working directory, as the full-screen program reads it, or --inventory
// DIR), the lock of the commands that save, the load and the save. The load
// and the save are those of store/ (the same files, the same crash-safe
// commit); the messages are the command's, on standard error.

#include <string>
#include <string_view>

#include "commands/command_line.h"
#include "console/dos_services.h"
#include "settings/settings.h"
#include "store/catalogue.h"
#include "store/inventory_commit.h"

namespace talliver {

struct CatalogueFiles {
    Settings settings;           // from CONFIG.TLV; empty when it was not read
    bool settings_read = false;  // CONFIG.TLV was there
    RunPaths paths;              // file_inv_path, disk_inv_path, inventory_dir
    std::string shown;           // the inventory directory as messages name it
    bool shown_is_host = false;  // shown is a host directory (--inventory), not a DOS path
    LoadedPair loaded;           // the stored pair the load read, for the save
};

// Settles the inventory directory: --inventory DIR, mapped to a free drive
// letter, or the inventory path of CONFIG.TLV. False after saying why.
bool locate_catalogue(const CommandLine& line, CatalogueFiles& files);

// A name in the inventory directory as messages give it ("~/inv/FILE-INV.TLV",
// "C:\DATA\FILE-INV.TLV").
std::string shown_file(const CatalogueFiles& files, std::string_view name);

// The inventory directory held against a second writer, from before the
// load to after the save, by the commands that save (--add, --delete): the
// lock the full-screen program takes. Waits a few seconds for another
// holder. A directory that does not exist yet is made, under the lock of the
// directory above it, when make_missing (the first --add). False after
// saying why.
bool lock_catalogue(const CatalogueFiles& files, bool make_missing, InventoryLock& lock);

// What a command loads the catalogue for.
enum class LoadFor {
    reading,  // --report, --export
    // --report or --export that writes from the records alone: the files
    // beside the pair (FULL-INV.TLV) are not read, nor told about.
    reading_records,
    changing,  // --delete: saved afterwards
    adding,    // --add: saved afterwards, and a missing catalogue starts empty
};
// Fills the empty catalogue from the stored pair. Without a FILE-INV.TLV the
// catalogue is missing, unless it is loaded for adding (it then stays
// empty). Records the pair held but the load left out are told, and go on
// (a save keeps the pair as .BAK). Loaded for changing or adding, under the
// lock, it first finishes or clears an interrupted save
// (recover_interrupted_save); loaded for reading, without one, it reads the
// pair that is the catalogue at that moment and touches nothing
// (stored_pair_sources). A DISK-INV.TLV without its FILE-INV.TLV is refused
// as the reverse is. False after saying why.
bool load_catalogue(CatalogueFiles& files, Inventory& inventory, LoadFor use);
// Numbers the records 1, 2, 3 ... as it writes them (renumber's numbers) and
// saves, as the full-screen program does at its end. False
// after saying why; the stored pair is then the one from before. A stored
// pair that is no longer the one loaded is not replaced: the catalogue goes
// to a pair of its own, which the message names.
bool save_catalogue(const CatalogueFiles& files, Inventory& inventory);

// A drive letter from D to Z that no mapping names and that is not in taken;
// 0 when there is none.
char free_drive_letter(std::string_view taken);

}  // namespace talliver
