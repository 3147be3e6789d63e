#include "site/site_writer.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/site/site_folder.h"
#include "site/site_assets.h"
#include "site/site_pages.h"
#include "site/site_text.h"

namespace talliver {

namespace {

constexpr const char* DATA_FOLDER = "s";

std::string failure(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

bool is_aside(std::string_view name) {
    return name.starts_with(host::ASIDE_PREFIX);
}

// A data file's name: a kind letter, "-", 16 hex digits, ".js" or ".css".
bool is_data_name(std::string_view name) {
    if (is_aside(name)) return true;
    const std::size_t dot = name.find('.');
    if (dot != 18 || name[1] != '-' || std::strchr("adcmx", name[0]) == nullptr) return false;
    for (std::size_t i = 2; i < dot; ++i)
        if (std::strchr("0123456789abcdef", name[i]) == nullptr) return false;
    const std::string_view ext = name.substr(dot);
    return ext == ".js" || ext == ".css";
}

// What a first write killed before its switch leaves: s/ with data files
// and temporaries only, and no index.html.
bool is_first_write_cut_short(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        if (name != DATA_FOLDER && !is_aside(name)) return false;
    const host::FolderLook data = host::look_at_folder(folder + "/" + DATA_FOLDER);
    if (data.kind != host::FolderKind::folder || data.error != 0)
        return data.kind == host::FolderKind::missing;
    for (const std::string& name : data.names)
        if (!is_data_name(name)) return false;
    return true;
}

// Empty, or a site that an earlier run wrote: the only folders written into.
bool folder_takes_site(const std::string& folder, std::string& reason) {
    const host::FolderLook look = host::look_at_folder(folder);
    switch (look.kind) {
    case host::FolderKind::missing: {
        const int error = host::make_folder(folder);
        if (error == 0) return true;
        reason = failure("cannot make the folder " + folder, error);
        return false;
    }
    case host::FolderKind::not_a_folder:
        reason = look.error != 0 ? failure(folder, look.error)
                                 : folder + " is a file, not a folder: name a folder for the site";
        return false;
    case host::FolderKind::folder:
        break;
    }
    if (look.error != 0) {
        reason = failure("cannot read the folder " + folder, look.error);
        return false;
    }
    if (look.names.empty()) return true;
    std::string start;
    if (host::read_file_start(folder + "/index.html", 4096, start) == 0 &&
        start.find(SITE_MARK) != std::string::npos)
        return true;
    if (is_first_write_cut_short(folder, look.names)) return true;
    reason = folder +
             " holds files and no catalogue site: name an empty folder, a new one, or a site "
             "written before";
    return false;
}

std::string index_page(std::string_view style, std::string_view app, std::string_view manifest) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += SITE_MARK;
    page += "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>TALLIVER catalogue</title>\n";
    page +=
        "<link rel=\"stylesheet\" href=\"s/" + std::string(style) + ".css\">\n</head>\n<body>\n";
    page += "<noscript>This catalogue needs JavaScript to show its pages.</noscript>\n";
    page += "<script src=\"s/" + std::string(app) + ".js\"></script>\n";
    page += "<script src=\"s/" + std::string(manifest) + ".js\"></script>\n";
    page += "</body>\n</html>\n";
    return page;
}

// The data files of one site, written unless an earlier run left the same
// file; every name is kept so that the rest can be cleared after the switch.
class DataFolder {
public:
    explicit DataFolder(std::string path) : path_(std::move(path)) {
        for (std::string& name : host::look_at_folder(path_).names)
            present_.insert(std::move(name));
    }

    // False with error set when the file could not be written.
    bool put(const std::string& name, std::string_view bytes, bool& wrote) {
        wrote = false;
        wanted_.insert(name);
        if (present_.count(name) != 0) return true;
        error_ = host::write_file_aside(path_ + "/" + name, bytes);
        if (error_ != 0) return false;
        present_.insert(name);
        wrote = true;
        return true;
    }

    void clear_unwanted() const {
        for (const std::string& name : present_)
            if (wanted_.count(name) == 0) host::remove_file(path_ + "/" + name);
    }

    int error() const { return error_; }

private:
    std::string path_;
    std::unordered_set<std::string> present_;
    std::unordered_set<std::string> wanted_;
    int error_ = 0;
};

}  // namespace

bool write_site(const Inventory& inventory, const std::string& folder, const SiteProgress& progress,
                SiteWritten& written, std::string& reason) {
    written = SiteWritten{};
    if (!folder_takes_site(folder, reason)) return false;
    const std::string data_path = folder + "/" + DATA_FOLDER;
    if (const int error = host::make_folder(data_path); error != 0) {
        reason = failure("cannot write in " + folder, error);
        return false;
    }
    DataFolder data(data_path);
    bool wrote = false;
    auto put = [&](const std::string& key, std::string_view ext, std::string_view bytes) {
        if (!data.put(key + std::string(ext), bytes, wrote)) {
            reason = failure("cannot write the site in " + folder, data.error());
            return false;
        }
        if (wrote) ++written.files_written;
        return true;
    };

    const std::vector<SiteDisk> disks = site_disks(inventory);
    std::size_t total = 0;
    for (const SiteDisk& disk : disks) total += disk.files;
    std::size_t done = 0;
    std::vector<std::string> disk_keys;
    disk_keys.reserve(disks.size());
    for (const SiteDisk& disk : disks) {
        const std::string body = disk_body(inventory, disk);
        disk_keys.push_back(content_key('d', body));
        if (!put(disk_keys.back(), ".js", site_script("disk", disk_keys.back(), body)))
            return false;
        if (wrote) ++written.disks_rewritten;
        done += disk.files;
        if (progress) progress(done, total);
    }
    written.disks = disks.size();

    const std::vector<SitePart> parts = cut_search_parts(disks);
    std::vector<std::string> part_keys;
    for (const SitePart& part : parts) {
        const std::span<const SiteDisk> run(disks.data() + part.begin, part.end - part.begin);
        const std::span<const std::string> keys(disk_keys.data() + part.begin, run.size());
        const std::string body = part_body(inventory, run, keys);
        part_keys.push_back(content_key('x', body));
        if (!put(part_keys.back(), ".js", site_script("part", part_keys.back(), body)))
            return false;
    }

    const std::string manifest = manifest_body(disks, disk_keys, parts, part_keys);
    const std::string manifest_key = content_key('m', manifest);
    const std::string app_key = content_key('a', site_app_script());
    const std::string style_key = content_key('c', site_style_sheet());
    if (!put(manifest_key, ".js", site_script("site", manifest_key, manifest)) ||
        !put(app_key, ".js", site_app_script()) || !put(style_key, ".css", site_style_sheet()))
        return false;

    if (const int error = host::write_file_aside(folder + "/index.html",
                                                 index_page(style_key, app_key, manifest_key));
        error != 0) {
        reason = failure("cannot write the site in " + folder, error);
        return false;
    }
    ++written.files_written;
    data.clear_unwanted();
    for (const std::string& name : host::look_at_folder(folder).names)
        if (is_aside(name)) host::remove_file(folder + "/" + name);
    return true;
}

}  // namespace talliver
