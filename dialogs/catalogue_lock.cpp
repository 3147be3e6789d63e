#include "dialogs/catalogue_lock.h"

#include <string>
#include <string_view>

#include "console/dos_services.h"
#include "console/messages.h"
#include "console/screen.h"
#include "store/catalogue.h"
#include "store/inventory_commit.h"

namespace talliver {

namespace {

struct Claim {
    dos::DirectoryLock lock;
    std::string dir;         // the directory held, or the one tried last
    bool read_only = false;  // another program held the catalogue at the start
};

Claim& claim() {
    static Claim the_claim;
    return the_claim;
}

bool same_directory(std::string_view a, std::string_view b) {
    return compare_nocase(std::string(a).c_str(), std::string(b).c_str()) == 0;
}

// 0, or ERR_LOCK_VIOLATION, or another failure that leaves the directory
// unlocked. A drive that is not ready says so to the load or the save that
// meets it next, in its own words.
int try_lock(std::string_view dir) {
    const int error = dos::lock_directory(dir, 0, claim().lock);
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
    if (c.lock.held() && same_directory(dir, c.dir)) return true;
    c.dir = dir;
    int error = try_lock(dir);
    if (error == dos::ERR_PATH_NOT_FOUND && make_error) {
        *make_error = make_directories(dir);
        error = try_lock(dir);
    }
    return error != dos::ERR_LOCK_VIOLATION;
}

void release_catalogue() {
    claim() = Claim{};
}

void draw_in_use_notice() {
    write_text(IN_USE_LINE, IN_USE_ROW, LOAD_NOTICE_COL, scheme.error);
    write_text(IN_USE_READ_ONLY_LINE, IN_USE_ROW + 1, LOAD_NOTICE_COL, scheme.error);
}

}  // namespace talliver
