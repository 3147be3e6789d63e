#include "inventory/disk_scan.h"

#include <cstring>
#include <string_view>

#include "changes/disk_changes.h"
#include "changes/taken_names.h"
#include "console/dos_services.h"
#include "console/prompts.h"
#include "console/screen.h"
#include "dialogs/inventory_files.h"
#include "dialogs/memory_guard.h"
#include "inventory/disk_description.h"
#include "inventory/disk_naming.h"
#include "inventory/disk_walk.h"
#include "inventory/scan_window.h"
#include "store/catalogue_sink.h"

namespace talliver {

namespace {

// What the person at the screen sees of the walk, and says.
class ScreenProgress final : public ScanProgress {
public:
    // description_offer: what the description field starts with.
    ScreenProgress(Inventory& inventory, const RunPaths& paths, std::string_view description_offer)
        : inventory_(inventory), paths_(paths), description_offer_(description_offer) {}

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

    // The disk it replaces is said until the description has been given.
    void describe(DiskFacts& facts) override {
        ask_disk_description(facts.description, description_offer_);
        show_replaces_notice({});
    }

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
        save_inventory(inventory_, paths_.file_inv_path, 0, paths_.disk_inv_path);
    }

private:
    Flow guard() { return check_memory(inventory_, paths_, 0); }

    Inventory& inventory_;
    const RunPaths& paths_;
    std::string_view description_offer_;
    ScanFileNames file_names_;
};

// The description the disk had, without its padding: offered when the disk
// is taken again, so that a shelf taken anew keeps what was typed for it.
std::string old_description(const TakenBefore& before) {
    std::string text(before.description, strnlen(before.description, 30));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string change_counts_text(const DiskComparison& comparison) {
    if (comparison.new_disk()) return "New disk";
    const ChangeCounts& c = comparison.counts();
    return "Changes: +" + grouped_count(c.added) + " -" + grouped_count(c.removed) + " ~" +
           grouped_count(c.changed);
}

}  // namespace

Flow scan_disk(Inventory& inventory, char scan_spec[64], FileEntry& work, const RunPaths& paths,
               char label_option, const char* date_text, const NamingAids& aids,
               TakenNames* sitting, const dos::MediumInDrive& medium) {
    char saved_spec[64];
    std::memcpy(saved_spec, scan_spec, sizeof saved_spec);
    Flow flow = Flow::go_on;
    DiskFacts facts{};
    facts.medium = medium.source;
    NamingAids naming = aids;
    naming.catalogue = &inventory;
    clear_change_counts();
    if (settle_disk_name(facts.disk_name, scan_spec, label_option, naming)) {
        std::strncpy(facts.date_taken, date_text, sizeof facts.date_taken - 1);
        TakenBefore before{};
        const bool taken_before = find_taken_before(inventory, facts.disk_name, before);
        show_replaces_notice(taken_before ? replaces_notice(facts.disk_name, before) : "");
        // The description it had when taken before, else the disk's own.
        std::string offer = taken_before ? old_description(before) : std::string();
        if (offer.empty()) offer = read_file_id_description(scan_spec[0]);
        DiskComparison comparison;
        CatalogueSink sink(inventory, &comparison);
        ScreenProgress progress(inventory, paths, offer);
        // The last disk's note of an archive stays until this one's walk.
        clear_archive_note();
        WalkOptions options;
        options.archives = dos::archive_listing_requested();
        const ScanEnd end = walk_disk(scan_spec, facts, work, sink, progress, options);
        if (end == ScanEnd::stopped) flow = Flow::end_program;
        if (end == ScanEnd::taken) {
            comparison.finish();
            show_change_counts(change_counts_text(comparison));
            if (sitting) sitting->add(facts.disk_name, medium.name);
        }
    }
    show_replaces_notice({});
    std::memcpy(scan_spec, saved_spec, sizeof saved_spec);
    return flow;
}

}  // namespace talliver
