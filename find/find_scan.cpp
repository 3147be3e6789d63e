#include "find/find_scan.h"

#include "format/line_format.h"
#include "reports/one_disk_file_reports.h"

namespace talliver {

std::size_t scan_for_hits(const Inventory& inventory, const FindQuery& query,
                          const FindScope& scope,
                          const std::function<bool(const FileEntry&)>& hit) {
    std::size_t hits = 0;
    if (query.kind == FindKind::nothing) return hits;
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
        if (!dir->files) continue;
        if (scope.disk_pattern && !match_disk_name(dir->disk_name, scope.disk_pattern)) continue;
        // The directory part is the same for all of its files.
        char directory[DOS_PATH_MAX];
        const char* directory_end = put_dos_directory(directory, dir->subdir);
        FindNames names;
        names.dos_directory =
            std::string_view(directory, static_cast<std::size_t>(directory_end - directory));
        for (const FileEntry* file = dir->files; file; file = file->next) {
            char name[DOS_NAME_MAX];
            const char* name_end = put_dos_name(name, file->file_name);
            names.dos_name = std::string_view(name, static_cast<std::size_t>(name_end - name));
            names.long_name = scope.long_name ? scope.long_name(*file) : std::string_view{};
            if (!find_matches(query, names)) continue;
            ++hits;
            if (!hit(*file)) return hits;
        }
    }
    return hits;
}

}  // namespace talliver
