// Implements archives/member_tree.h.
#include "archives/member_tree.h"

#include <deque>
#include <map>
#include <memory>
#include <string_view>

#include "console/control_bytes.h"
#include "platform/dos/short_names.h"

namespace talliver::archives {

namespace {

struct Node {
    std::string long_path;
    std::vector<std::pair<std::string, const Member*>> files;
    // Subdirectories by stored name, and their order of first mention.
    std::map<std::string, std::size_t> by_name;
    std::vector<std::size_t> children;
};

// The stored path's parts, made harmless.
std::vector<std::string> parts_of(std::string_view path, bool& unsafe) {
    std::vector<std::string> parts;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) unsafe = true;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        std::string part(path.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || (parts.empty() && part.size() == 2 && part[1] == ':')) {
            unsafe = true;
            continue;
        }
        for (char& c : part)
            if (is_control_byte(c)) {
                c = '_';
                unsafe = true;
            }
        parts.push_back(std::move(part));
    }
    return parts;
}

std::size_t child_of(std::vector<Node>& nodes, std::size_t parent, const std::string& name) {
    auto found = nodes[parent].by_name.find(name);
    if (found != nodes[parent].by_name.end()) return found->second;
    const std::size_t index = nodes.size();
    Node node;
    node.long_path = nodes[parent].long_path.empty() ? name : nodes[parent].long_path + '\\' + name;
    nodes.push_back(std::move(node));
    nodes[parent].by_name.emplace(name, index);
    nodes[parent].children.push_back(index);
    return index;
}

// Aliases of one directory's names, files and subdirectories together, as
// a directory of a drive gives them.
std::map<std::string, std::string> aliases_of(const Node& node) {
    std::map<std::string, std::string> alias;
    for (const auto& [name, member] : node.files) alias.emplace(name, std::string());
    for (const auto& [name, index] : node.by_name) alias.emplace(name, std::string());
    std::vector<std::string_view> names;
    names.reserve(alias.size());
    for (const auto& [name, unused] : alias) names.push_back(name);
    const std::vector<dos::host::ShortName> shorts = dos::host::assign_short_names(names);
    std::size_t i = 0;
    for (auto& [name, out] : alias) out = shorts[i++].data();
    return alias;
}

}  // namespace

MemberTree build_member_tree(const std::vector<Member>& members) {
    MemberTree tree;
    std::vector<Node> nodes(1);
    for (const Member& m : members) {
        std::vector<std::string> parts = parts_of(m.path, tree.unsafe);
        if (parts.empty()) continue;
        std::size_t at = 0;
        const std::size_t dirs = m.directory ? parts.size() : parts.size() - 1;
        for (std::size_t p = 0; p < dirs; ++p) at = child_of(nodes, at, parts[p]);
        if (!m.directory) nodes[at].files.emplace_back(std::move(parts.back()), &m);
    }
    // Breadth first from the archive's root, each level in the order of
    // first mention.
    std::deque<std::pair<std::size_t, std::string>> queue{{0, std::string()}};
    std::size_t queued = 1;
    while (!queue.empty()) {
        auto [index, relative] = std::move(queue.front());
        queue.pop_front();
        const Node& node = nodes[index];
        const std::map<std::string, std::string> alias = aliases_of(node);
        TreeDirectory directory{relative, node.long_path, {}, {}};
        directory.files.reserve(node.files.size());
        for (const auto& [name, member] : node.files)
            directory.files.push_back({alias.at(name), name, member});
        for (std::size_t child : node.children) {
            const std::string name = nodes[child].long_path.substr(
                node.long_path.empty() ? 0 : node.long_path.size() + 1);
            const std::string& short_name = alias.at(name);
            queue.emplace_back(child, relative.empty() ? short_name : relative + '\\' + short_name);
            directory.children.push_back(queued++);
        }
        tree.directories.push_back(std::move(directory));
    }
    return tree;
}

}  // namespace talliver::archives
