#include "inventory/disk_scan.h"

#include <cstring>
#include <string_view>

#include "console/dos_services.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "dialogs/inventory_files.h"
#include "dialogs/memory_guard.h"
#include "inventory/disk_naming.h"
#include "inventory/disk_walk.h"
#include "inventory/scan_window.h"
#include "store/catalogue_sink.h"

namespace talliver {

namespace {

// What the person at the screen sees of the walk, and says.
class ScreenProgress final : public ScanProgress {
public:
    ScreenProgress(Inventory& inventory, const char* file_inv_path, const char* disk_inv_path)
        : inventory_(inventory), file_inv_path_(file_inv_path), disk_inv_path_(disk_inv_path) {}

    bool checkpoint() override { return guard() == Flow::go_on; }

    void searching(std::string_view pattern) override {
        show_search_path(pattern);
        file_names_.restart();
    }

    // The notice for a failed search, answered by a key.
    void search_failed(int error) override {
        if (error == dos::ERR_CRITICAL && !critical_error_text.empty()) {
            open_error_text = critical_error_text;
            critical_error_text.clear();
        } else {
            open_error_text = dos::error_text(error);
        }
        show_error_notice(open_error_text);
        open_error_text.clear();
    }

    void describe(DiskFacts& facts) override { ask_disk_description(facts.description); }

    void file_found(const FileEntry& work) override { file_names_.show(work.file_name); }

    // The root's path stays in the box until the first subdirectory's
    // replaces it.
    void directory_read(std::string_view relative) override {
        if (relative.empty()) return;
        clear_search_path();
        screen_pulse();
    }

    void archive_trouble(std::string_view archive, std::string_view text) override {
        show_archive_note(archive, text);
    }

    // A record could not be had although the guard let the scan go on: the
    // same orderly stop as the guard's, so what was taken so far can still be
    // saved.
    void out_of_room() override {
        if (guard() == Flow::end_program) return;
        show_out_of_memory();
        renumber(inventory_);
        save_inventory(inventory_, file_inv_path_, 0, disk_inv_path_);
    }

private:
    Flow guard() { return check_memory(inventory_, file_inv_path_, disk_inv_path_, 0); }

    Inventory& inventory_;
    const char* file_inv_path_;
    const char* disk_inv_path_;
    ScanFileNames file_names_;
};

}  // namespace

Flow scan_disk(Inventory& inventory, char scan_spec[64], FileEntry& work, const char* file_inv_path,
               const char* disk_inv_path, char label_option, const char* date_text,
               std::string_view name_offer) {
    char saved_spec[64];
    std::memcpy(saved_spec, scan_spec, sizeof saved_spec);
    Flow flow = Flow::go_on;
    DiskFacts facts{};
    if (settle_disk_name(facts.disk_name, scan_spec, label_option, name_offer)) {
        std::strncpy(facts.date_taken, date_text, sizeof facts.date_taken - 1);
        CatalogueSink sink(inventory);
        ScreenProgress progress(inventory, file_inv_path, disk_inv_path);
        // The last disk's note of an archive stays until this one's walk.
        clear_archive_note();
        WalkOptions options;
        options.archives = dos::archive_listing_requested();
        if (walk_disk(scan_spec, facts, work, sink, progress, options) == ScanEnd::stopped)
            flow = Flow::end_program;
    }
    std::memcpy(scan_spec, saved_spec, sizeof saved_spec);
    return flow;
}

}  // namespace talliver
