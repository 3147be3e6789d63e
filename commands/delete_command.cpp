#include "commands/delete_command.h"

#include <memory>

#include "commands/diagnostics.h"
#include "commands/open_catalogue.h"
#include "console/entry_fields.h"
#include "store/catalogue.h"

namespace talliver {

int run_delete(const CommandLine& line) {
    CatalogueFiles files;
    if (!locate_catalogue(line, files)) return EXIT_REFUSED;
    InventoryLock lock;
    if (!lock_catalogue(files, /*make_missing=*/false, lock)) return EXIT_REFUSED;
    auto held = std::make_unique<Inventory>();
    Inventory& inventory = *held;
    if (!load_catalogue(files, inventory, LoadFor::changing)) return EXIT_REFUSED;

    bool deleted = false;
    bool missing = false;
    for (const std::string& typed : line.names) {
        // The name as the Delete Disk field forms it from the same keys.
        char name[12];
        if (form_disk_pattern(typed, name) && holds_disk(inventory, name)) {
            remove_disk(inventory, name);
            deleted = true;
        } else {
            tell("%s: no such disk in the catalogue in %s", typed.c_str(), files.shown.c_str());
            missing = true;
        }
    }
    if (!deleted) return missing ? EXIT_SOME_FAILED : 0;
    const bool saved = save_catalogue(files, inventory);
    end_with_process(std::move(held));
    if (!saved) return EXIT_REFUSED;
    return missing ? EXIT_SOME_FAILED : 0;
}

}  // namespace talliver
