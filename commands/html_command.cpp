#include "commands/html_command.h"

#include <cstdio>
#include <string>

#include "commands/diagnostics.h"
#include "commands/open_catalogue.h"
#include "console/dos_services.h"
#include "site/site_writer.h"

namespace talliver {

int run_html(const CommandLine& line) {
    CatalogueFiles files;
    Inventory inventory;
    if (!locate_catalogue(line, files) || !load_catalogue(files, inventory, LoadFor::reading))
        return EXIT_REFUSED;
    LiveLine live(dos::standard_error_is_terminal());
    const SiteProgress progress = [&live](std::size_t done, std::size_t total) {
        if (!live.due()) return;
        char text[96];
        const int n =
            std::snprintf(text, sizeof text, "writing the site: %zu of %zu files", done, total);
        live.show(std::string_view(text, n < 0 ? 0 : static_cast<std::size_t>(n)));
    };
    SiteWritten written;
    std::string reason;
    const bool ok = write_site(inventory, line.site_dir, progress, written, reason);
    live.clear();
    if (!ok) {
        tell("--html: %s", reason.c_str());
        return EXIT_REFUSED;
    }
    if (written.disks == 0)
        std::printf("The site in %s shows an empty catalogue (no disk); open %s/index.html\n",
                    line.site_dir.c_str(), line.site_dir.c_str());
    else
        std::printf("The site in %s shows %zu %s (%zu written anew, %zu unchanged); open "
                    "%s/index.html\n",
                    line.site_dir.c_str(), written.disks, written.disks == 1 ? "disk" : "disks",
                    written.disks_rewritten, written.disks - written.disks_rewritten,
                    line.site_dir.c_str());
    return 0;
}

}  // namespace talliver
