#include "dialogs/catalogue_lock.h"

#include <string>
#include <string_view>

#include "console/ascii_case.h"
#include "console/dos_services.h"
#include "console/messages.h"
#include "console/screen.h"
#include "store/inventory_commit.h"

namespace talliver {

namespace {

struct Claim {
    InventoryLock lock;      // on the directory, or above it until it is made
    std::string dir;         // the inventory directory claimed, or the one tried last
    bool read_only = false;  // another program held the catalogue at the start
    LoadedPair loaded;       // what the load found
};

Claim& claim() {
    static Claim the_claim;
    return the_claim;
}

// 0, or ERR_LOCK_VIOLATION, or another failure that leaves the directory
// unlocked. A drive that is not ready says so to the load or the save that
// meets it next, in its own words.
int try_lock(std::string_view dir) {
    const int error = lock_inventory(dir, 0, claim().lock);
    critical_error_text.clear();
    return error;
}

}  // namespace

void claim_catalogue(const char* file_inv_path) {
    Claim& c = claim();
    c.dir = directory_of(file_inv_path);
    const int error = try_lock(c.dir);
    c.read_only = error == dos::ERR_LOCK_VIOLATION;
}

bool catalogue_read_only() {
    return claim().read_only;
}

bool may_save_catalogue(const char* file_inv_path, int* make_error) {
    Claim& c = claim();
    if (c.read_only) return false;
    const std::string_view dir = directory_of(file_inv_path);
    if (!c.lock.lock.held() || !ascii_same(dir, c.dir)) {
        c.dir = dir;
        if (try_lock(dir) == dos::ERR_LOCK_VIOLATION) return false;
    }
    if (c.lock.on_parent() && !make_error) {
        // Made meanwhile by someone else (by hand, or by a program that
        // does not lock): held now, or the run may not save into it.
        InventoryLock made;
        const int error = dos::lock_directory(dir, 0, made.lock);
        critical_error_text.clear();
        if (error == dos::ERR_LOCK_VIOLATION) return false;
        if (error == dos::ERR_NONE) {
            made.wanted = made.held = std::string(dir);
            c.lock = std::move(made);
        }
    } else if (c.lock.on_parent()) {
        // Made under the lock above it, then held itself before anything is
        // written in it.
        const int error = make_locked_directory(0, c.lock);
        critical_error_text.clear();
        if (error == dos::ERR_LOCK_VIOLATION) return false;
        *make_error = error;
    } else if (!c.lock.lock.held() && make_error && make_directories(dir) == dos::ERR_NONE) {
        // A drive that cannot lock: made, and used unlocked as before.
        *make_error = 0;
        if (try_lock(dir) == dos::ERR_LOCK_VIOLATION) return false;
    }
    return true;
}

void remember_loaded_pair(const LoadedPair& loaded) {
    claim().loaded = loaded;
}

const LoadedPair& loaded_pair() {
    return claim().loaded;
}

void release_catalogue() {
    claim() = Claim{};
}

void draw_in_use_notice() {
    write_text(IN_USE_LINE, IN_USE_ROW, LOAD_NOTICE_COL, scheme.error);
    write_text(IN_USE_READ_ONLY_LINE, IN_USE_ROW + 1, LOAD_NOTICE_COL, scheme.error);
}

}  // namespace talliver
