#include "commands/add_media.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "changes/disk_changes.h"
#include "changes/taken_names.h"
#include "commands/diagnostics.h"
#include "commands/open_catalogue.h"
#include "console/dos_services.h"
#include "console/messages.h"
#include "dialogs/memory_guard.h"
#include "inventory/disk_description.h"
#include "inventory/disk_naming.h"
#include "inventory/disk_walk.h"
#include "inventory/medium_name.h"
#include "store/catalogue.h"
#include "store/catalogue_sink.h"

namespace talliver {

namespace {

// The clock is read once every so many files, not for each one.
constexpr long FILES_PER_CLOCK_READ = 256;

std::string trimmed(const char* name) {
    std::string text(name);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// What a person at a shell sees of the walk of one medium: nothing to answer,
// a count on standard error while it runs (when that is a terminal), the
// reason of a failed search.
class CommandProgress final : public ScanProgress {
public:
    // description: the 30 blank-padded characters the disk is given.
    CommandProgress(const std::string& medium, const char* description, bool live)
        : medium_(medium), description_(description), live_(live) {}

    bool checkpoint() override {
        if (dos::free_memory() >= MIN_FREE_MEMORY) return true;
        out_of_memory_ = true;
        return false;
    }

    void searching(std::string_view pattern) override {
        // "X:\" is the drive's root; past it stands the directory's own path.
        const std::size_t star = pattern.rfind('\\');
        directory_ = std::string(
            pattern.substr(3, star == std::string_view::npos || star < 3 ? 0 : star - 3));
        show_live();
    }

    void search_failed(int error) override {
        const std::string reason = take_failure_reason(error);
        if (!root_read_) {
            root_reason_ = reason;
            return;
        }
        clear_live();
        tell("%s: %s: %s (listed with no files)", medium_.c_str(), directory_.c_str(),
             reason.c_str());
        ++unread_directories_;
    }

    void describe(DiskFacts& facts) override {
        root_read_ = true;
        std::memcpy(facts.description, description_, sizeof facts.description);
    }

    void file_found(const FileEntry&) override {
        if (++files_ % FILES_PER_CLOCK_READ == 0) show_live();
    }

    void directory_read(std::string_view) override { ++directories_; }

    void out_of_room() override { out_of_memory_ = true; }

    void archive_trouble(std::string_view archive, std::string_view text) override {
        clear_live();
        tell("%s: %.*s: %.*s", medium_.c_str(), static_cast<int>(archive.size()), archive.data(),
             static_cast<int>(text.size()), text.data());
    }

    // Takes the live count away before a line of its own is written.
    void clear_live() { live_.clear(); }

    long files() const { return files_; }
    long directories() const { return directories_; }
    int unread_directories() const { return unread_directories_; }
    bool out_of_memory() const { return out_of_memory_; }
    const std::string& root_reason() const { return root_reason_; }

private:
    void show_live() {
        if (!live_.due()) return;
        char line[512];
        const int n = std::snprintf(line, sizeof line, "%s: %ld files, %ld directories",
                                    medium_.c_str(), files_, directories_);
        live_.show(std::string_view(line, n < 0 ? 0 : std::min<std::size_t>(n, sizeof line - 1)));
    }

    const std::string& medium_;
    const char* description_;
    LiveLine live_;
    std::string directory_;
    std::string root_reason_;
    bool root_read_ = false;
    bool out_of_memory_ = false;
    long files_ = 0;
    long directories_ = 0;
    int unread_directories_ = 0;
};

enum class Taken {
    yes,
    in_part,  // taken, with directories that could not be read
    no,
    out_of_memory,
};

// The disk name: --name, the label as it stands, else the medium's file
// name as the changer offers it (always with --name-from-file), told apart
// from the names the run took already; false (after saying why) when there
// is none.
bool name_the_disk(const CommandLine& line, const std::string& medium, const char* scan_spec,
                   const TakenNames& run, char disk_name[12]) {
    if (!line.name.empty()) {
        std::snprintf(disk_name, 12, "%-11s", line.name.c_str());
        return true;
    }
    if (!line.name_from_file) {
        read_volume_label(scan_spec, disk_name);
        if (disk_name[0] != '\0') {
            return true;
        }
        // A label search that met a critical error: the walk meets it again
        // and says it; only the search's own failure is forgotten here.
        critical_error_text.clear();
    }
    const std::string name = disk_name_from_medium(medium);
    if (name.empty()) {
        tell("%s: not taken: it has %s no file name to name the disk after", medium.c_str(),
             line.name_from_file ? "" : "no volume label, and");
        return false;
    }
    std::snprintf(disk_name, 12, "%-11s", run.distinct(name).c_str());
    return true;
}

// False (after saying why) when the name may not be taken: the run took it
// already, or --keep keeps the disk the catalogue holds under it.
bool may_take(const CommandLine& line, const std::string& medium, const char* disk_name,
              const TakenNames& run, bool taken_before, const TakenBefore& before) {
    const std::string name = trimmed(disk_name);
    if (const std::string* other = run.taken_by(disk_name)) {
        tell("%s: not taken: %s took the name %s in this run already; --name NAME or "
             "--name-from-file names it otherwise",
             medium.c_str(), other->c_str(), name.c_str());
        return false;
    }
    if (line.keep && taken_before) {
        tell("%s: not taken: the catalogue holds %s taken %s, %s, and --keep replaces no disk",
             medium.c_str(), name.c_str(), before.date_taken,
             file_count_text(before.files).c_str());
        return false;
    }
    return true;
}

// What the medium's line says of the disk it replaced.
std::string replaced_text(const char* disk_name, bool taken_before, const TakenBefore& before,
                          const DiskComparison& comparison) {
    if (!taken_before) return change_summary(/*new_disk=*/true, comparison.counts());
    return "replaced " + trimmed(disk_name) + " taken " + before.date_taken + ", " +
           file_count_text(before.files) + ": " +
           change_summary(/*new_disk=*/false, comparison.counts());
}

// A new disk lists nothing: its line says it is new, and every file would
// be one more "+".
void list_changes(const DiskComparison& comparison, const char* disk_name, bool name_each) {
    if (comparison.new_disk()) return;
    if (name_each && !comparison.changes().empty())
        std::printf("%s:\n", trimmed(disk_name).c_str());
    for (const FileChange& change : comparison.changes())
        std::printf("%c %s\n", change.kind, change.path.c_str());
    std::fflush(stdout);
}

// The media an argument stands for: a pattern or an @list as a drive mapped
// to it takes them, in the changer's order (so that a shelf of a thousand
// images needs no shell to spell them out), anything else as it is. An
// argument that gives none says why.
std::vector<std::string> media_of(const std::string& argument) {
    int error = 0;
    std::vector<std::string> media = dos::media_named_by(argument, error);
    if (error != 0)
        tell("%s: not taken: %s", argument.c_str(), take_failure_reason(error).c_str());
    else if (media.empty())
        tell("%s: not taken: no media found", argument.c_str());
    return media;
}

Taken take_medium(Inventory& inventory, const CommandLine& line, const std::string& medium,
                  char drive, const char* date_text, FileEntry& work, TakenNames& run) {
    if (const int error = dos::substitute_drive(drive, medium)) {
        tell("%s: not taken: %s", medium.c_str(), take_failure_reason(error).c_str());
        return Taken::no;
    }
    char scan_spec[64];
    std::snprintf(scan_spec, sizeof scan_spec, "%c:\\*.*", drive);
    // The medium is in the drive from here until it has been taken, as at
    // the key of "Place the disk": a block device is opened for it alone.
    const dos::MediumInDrive placed = dos::place_medium(drive);
    struct Done {
        char drive;
        ~Done() { dos::medium_done(drive); }
    } done{drive};
    DiskFacts facts{};
    facts.medium = placed.source;
    if (!name_the_disk(line, medium, scan_spec, run, facts.disk_name)) return Taken::no;
    TakenBefore before{};
    const bool taken_before = find_taken_before(inventory, facts.disk_name, before);
    if (!may_take(line, medium, facts.disk_name, run, taken_before, before)) return Taken::no;
    std::snprintf(facts.date_taken, sizeof facts.date_taken, "%s", date_text);

    // A disk taken again keeps what was typed for it, unless told otherwise.
    // Else the disk's own FILE_ID.DIZ, as the full-screen field offers it.
    char description[31];
    if (line.description_given || !taken_before)
        std::snprintf(description, sizeof description, "%-30s", line.description.c_str());
    else
        std::memcpy(description, before.description, sizeof description);
    if (!line.description_given &&
        std::string_view(description, 30).find_first_not_of(' ') == std::string_view::npos)
        std::snprintf(description, sizeof description, "%-30s",
                      read_file_id_description(drive).c_str());

    DiskComparison comparison(line.changes);
    CatalogueSink sink(inventory, &comparison);
    CommandProgress progress(medium, description, dos::standard_error_is_terminal());
    WalkOptions options;
    options.archives = line.archives;
    const ScanEnd end = walk_disk(scan_spec, facts, work, sink, progress, options);
    progress.clear_live();
    if (progress.out_of_memory()) {
        tell("%s: not enough memory for its records (TALLIVER_MEMORY sets how much may be used); "
             "nothing was saved",
             medium.c_str());
        return Taken::out_of_memory;
    }
    if (end == ScanEnd::unreadable) {
        tell("%s: not taken: %s", medium.c_str(), progress.root_reason().c_str());
        return Taken::no;
    }
    comparison.finish();
    run.add(facts.disk_name, medium);
    const long files = progress.files();
    const long directories = progress.directories();
    tell("%s: %s, %ld %s, %ld %s; %s", medium.c_str(), trimmed(facts.disk_name).c_str(), files,
         files == 1 ? "file" : "files", directories, directories == 1 ? "directory" : "directories",
         replaced_text(facts.disk_name, taken_before, before, comparison).c_str());
    // Every file read is recorded; should a record be refused, the count
    // says so rather than letting the line above stand for the whole disk.
    if (sink.files_read() != sink.files_recorded())
        tell("%s: %llu files read, %llu recorded", medium.c_str(),
             static_cast<unsigned long long>(sink.files_read()),
             static_cast<unsigned long long>(sink.files_recorded()));
    if (line.changes) list_changes(comparison, facts.disk_name, line.media.size() > 1);
    return progress.unread_directories() > 0 ? Taken::in_part : Taken::yes;
}

}  // namespace

int run_add(const CommandLine& line, const char* date_text) {
    CatalogueFiles files;
    if (!locate_catalogue(line, files)) return EXIT_REFUSED;
    // The scan drive of the settings, unless the inventory directory lies on
    // it: then a free letter, as for --inventory.
    const char inventory_drive = files.paths.inventory_dir[0];
    char drive = files.settings.inventory_drive;
    if (drive < 'A' || drive > 'Z' || drive == inventory_drive) {
        drive = free_drive_letter(std::string_view(&inventory_drive, 1));
        if (drive == 0) {
            tell("every drive letter is mapped already: unmap one for the media");
            return EXIT_REFUSED;
        }
    }
    InventoryLock lock;
    if (!lock_catalogue(files, /*make_missing=*/true, lock)) return EXIT_REFUSED;
    auto held = std::make_unique<Inventory>();
    Inventory& inventory = *held;
    if (!load_catalogue(files, inventory, LoadFor::adding)) return EXIT_REFUSED;

    FileEntry work{};
    TakenNames run;
    bool any_taken = false;
    bool any_failed = false;
    for (const std::string& argument : line.media) {
        const std::vector<std::string> media = media_of(argument);
        if (media.empty()) any_failed = true;
        for (const std::string& medium : media) {
            switch (take_medium(inventory, line, medium, drive, date_text, work, run)) {
            case Taken::out_of_memory:
                return EXIT_REFUSED;
            case Taken::no:
                any_failed = true;
                break;
            case Taken::in_part:
                any_failed = true;
                any_taken = true;
                break;
            case Taken::yes:
                any_taken = true;
                break;
            }
        }
    }
    if (!any_taken) {
        tell("nothing was changed");
        return EXIT_REFUSED;
    }
    const bool saved = save_catalogue(files, inventory);
    end_with_process(std::move(held));
    if (!saved) return EXIT_REFUSED;
    return any_failed ? EXIT_SOME_FAILED : 0;
}

}  // namespace talliver
