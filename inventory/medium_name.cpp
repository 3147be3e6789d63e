/*
 * Builds two short texts for a medium: the disk name drawn from its host path and the line telling
 * its place among the others. The functions share no state and work only on their arguments.
 */
#include "inventory/medium_name.h"

#include "console/ascii_case.h"
#include "console/entry_fields.h"
#include "console/printable.h"

namespace talliver {

namespace {

constexpr std::size_t DISK_NAME_WIDTH = 11;

}  // namespace

std::string disk_name_from_medium(std::string_view host_path) {
    while (host_path.size() > 1 && host_path.back() == '/') host_path.remove_suffix(1);
    // Trailing slashes went first; otherwise "/mnt/games/" would leave nothing after its last
    // slash.
    if (const auto slash = host_path.rfind('/'); slash != std::string_view::npos)
        host_path.remove_prefix(slash + 1);
    // A leading dot starts a hidden name, not an extension.
    if (const auto dot = host_path.rfind('.'); dot != std::string_view::npos && dot > 0)
        host_path = host_path.substr(0, dot);
    std::string name;
    for (char c : host_path) {
        if (name.size() == DISK_NAME_WIDTH) break;
        const char upper = ascii_upper(c);
        name += is_name_char(static_cast<unsigned char>(upper)) ? upper : '_';
    }
    return name;
}

std::string medium_line(std::string_view name, int place, int count, std::size_t width) {
    if (place <= 0)
        return ("Drive empty: all " + std::to_string(count) + " taken").substr(0, width);
    const std::string where = ", " + std::to_string(place) + " of " + std::to_string(count);
    // No room for the name: the leading ", " is skipped too, so width 8 turns ", 12 of 300" into
    // "12 of 30".
    if (where.size() >= width) return where.substr(2, width);
    return printable_fit(name, width - where.size()) + where;
}

}  // namespace talliver
