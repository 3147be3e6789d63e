#include "find/find_scan.h"

#include "reports/one_disk_file_reports.h"

namespace talliver {

std::size_t scan_for_hits(const Inventory& inventory, const FindQuery& query,
                          const FindScope& scope, const FindHit& hit) {
    std::size_t hits = 0;
    if (query.kind == FindKind::nothing) return hits;
    for (const DiskEntry* dir = inventory.first_disk; dir; dir = dir->next) {
        if (!dir->files) continue;
        if (scope.disk_pattern && !match_disk_name(dir->disk_name, scope.disk_pattern)) continue;
        DirectoryNames names(inventory, *dir);
        for (const FileEntry* file = dir->files; file; file = file->next) {
            if (!find_matches(query, names.of(inventory, *file))) continue;
            ++hits;
            if (!hit(*file, names)) return hits;
        }
    }
    return hits;
}

}  // namespace talliver
