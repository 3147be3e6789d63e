#include "commands/command_line.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "console/ascii_case.h"
#include "console/entry_fields.h"
#include "platform/terminal/key_parser.h"

namespace talliver {

namespace {

constexpr std::size_t DESCRIPTION_WIDTH = 30;
constexpr std::size_t DISK_NAME_WIDTH = 11;

// Which commands an option goes with.
enum Goes : unsigned {
    WITH_ADD = 1,
    WITH_REPORT = 2,
    WITH_EXPORT = 4,
    WITH_DELETE = 8,
    WITH_FIND = 16,
    WITH_HTML = 32,
    WITH_ANY = 63,
};

enum class Opt {
    add,
    report,
    export_lines,
    delete_disks,
    find,
    disk,
    count,
    html,
    inventory,
    description,
    archives,
    name,
    name_from_file,
    keep,
    changes,
    output,
    dos,
    subdirs,
    no_subdirs,
    long_names,
    fields,
    csv,
    help,
    version,
};

struct Option {
    const char* name;  // without the leading "--"
    Opt opt;
    bool takes_value;
    // Goes bits joined with |; tested after the whole line has been read.
    unsigned goes;
};

constexpr Option OPTIONS[] = {
    {"add", Opt::add, false, WITH_ANY},
    {"report", Opt::report, true, WITH_ANY},
    {"export", Opt::export_lines, false, WITH_ANY},
    {"delete", Opt::delete_disks, false, WITH_ANY},
    {"find", Opt::find, true, WITH_ANY},
    {"disk", Opt::disk, true, WITH_FIND},
    {"count", Opt::count, false, WITH_FIND},
    {"html", Opt::html, true, WITH_ANY},
    {"inventory", Opt::inventory, true, WITH_ANY},
    {"description", Opt::description, true, WITH_ADD},
    {"archives", Opt::archives, false, WITH_ADD},
    {"name", Opt::name, true, WITH_ADD},
    {"name-from-file", Opt::name_from_file, false, WITH_ADD},
    {"keep", Opt::keep, false, WITH_ADD},
    {"changes", Opt::changes, false, WITH_ADD},
    {"output", Opt::output, true, WITH_REPORT | WITH_EXPORT},
    {"dos", Opt::dos, false, WITH_REPORT | WITH_EXPORT},
    {"subdirs", Opt::subdirs, false, WITH_REPORT},
    {"no-subdirs", Opt::no_subdirs, false, WITH_REPORT},
    {"long-names", Opt::long_names, false, WITH_REPORT},
    {"fields", Opt::fields, true, WITH_EXPORT},
    {"csv", Opt::csv, false, WITH_EXPORT},
    {"help", Opt::help, false, WITH_ANY},
    {"version", Opt::version, false, WITH_ANY},
};

// Shown both for an unknown report and for a missing value; it has to keep step with the names
// parse_report_kind accepts.
constexpr const char* KIND_LIST =
    "disk, subdir, summary, duplicates, names, disk=PATTERN or file=PATTERN";

// The whole name must match, in the same case; there are no abbreviations. The pointer leads into
// the constant table, so the parser can keep it.
const Option* find_option(std::string_view name) {
    for (const Option& o : OPTIONS)
        if (name == o.name) return &o;
    return nullptr;
}

const char* command_option(Command command) {
    switch (command) {
    case Command::add:
        return "--add";
    case Command::report:
        return "--report";
    case Command::export_lines:
        return "--export";
    case Command::delete_disks:
        return "--delete";
    case Command::find:
        return "--find";
    case Command::html:
        return "--html";
    }
    return "";
}

unsigned goes_flag(Command command) {
    switch (command) {
    case Command::add:
        return WITH_ADD;
    case Command::report:
        return WITH_REPORT;
    case Command::export_lines:
        return WITH_EXPORT;
    case Command::delete_disks:
        return WITH_DELETE;
    case Command::find:
        return WITH_FIND;
    case Command::html:
        return WITH_HTML;
    }
    return 0;
}

// The commands an option goes with, for the message that names them.
std::string goes_with(unsigned goes) {
    std::string text;
    const Command order[] = {Command::add,          Command::report, Command::export_lines,
                             Command::delete_disks, Command::find,   Command::html};
    for (Command c : order) {
        if ((goes & goes_flag(c)) == 0) continue;
        if (!text.empty()) text += " and ";
        text += command_option(c);
    }
    return text;
}

bool parse_report_kind(std::string_view value, CommandLine& line, std::string& reason) {
    struct Kind {
        const char* name;
        ReportKind kind;
    };
    static constexpr Kind PLAIN[] = {
        {"disk", ReportKind::all_by_disk}, {"subdir", ReportKind::by_subdir},
        {"summary", ReportKind::summary},  {"duplicates", ReportKind::duplicates},
        {"names", ReportKind::by_name},
    };
    for (const Kind& k : PLAIN) {
        if (value == k.name) {
            line.report = k.kind;
            return true;
        }
    }
    const std::size_t equals = value.find('=');
    // Without '=' the prefix is the whole value, so a bare "file" gets this far as a prefix; the
    // npos test below sends it on to the unknown-report message.
    const std::string_view prefix = value.substr(0, equals);
    if (equals != std::string_view::npos && (prefix == "disk" || prefix == "file")) {
        line.report = prefix == "disk" ? ReportKind::one_disk : ReportKind::one_file;
        // Only the first '=' divides, so "file=A=B" has the pattern "A=B".
        line.pattern = std::string(value.substr(equals + 1));
        if (!line.pattern.empty()) return true;
        reason = "--report " + std::string(prefix) + "= needs a PATTERN, as in " +
                 std::string(prefix) + (prefix == "disk" ? "=GAMES*" : "=*.TXT");
        return false;
    }
    reason = "unknown report \"" + std::string(value) + "\"; --report takes " + KIND_LIST;
    return false;
}

// The bytes of the UTF-8 character that lead starts: 1 for ASCII and for a
// byte that starts none (the parser then refuses it).
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// The description in the catalogue's code page, as the keyboard hands the
// full-screen program what is typed (UTF-8 to code page 437): the ASCII
// characters the description field takes, and the letters and signs the code
// page has (é, ü, £) as their bytes, so that the catalogue holds what the
// screen and the reports show. A character it cannot hold is named whole.
bool take_description(std::string_view text, std::string& cp437, std::string& reason) {
    cp437.clear();
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = std::min(utf8_length(lead), text.size() - at);
        const std::string_view character = text.substr(at, length);
        at += length;
        int byte = -1;
        if (lead < 0x80) {
            if (is_name_char(lead)) byte = lead;
        } else {
            KeyParser parser(/*utf8=*/true);
            std::vector<int> keys;
            parser.feed(std::span(reinterpret_cast<const std::uint8_t*>(character.data()),
                                  character.size()),
                        keys);
            if (keys.size() == 1 && keys[0] >= 0x80 && keys[0] <= 0xFF) byte = keys[0];
        }
        if (byte < 0) {
            reason = "--description: the character '" + std::string(character) + "' " +
                     (lead < 0x80 ? "cannot stand in a description (as in the description field)"
                                  : "is not in code page 437, which the catalogue holds");
            return false;
        }
        cp437 += static_cast<char>(byte);
    }
    if (cp437.size() > DESCRIPTION_WIDTH) {
        reason = "--description holds at most 30 characters";
        return false;
    }
    return true;
}

// As the disk-name field takes it: every key upper-cased, then tested.
bool check_disk_name(std::string& name, std::string& reason) {
    if (name.empty()) {
        reason = "--name needs a disk NAME";
        return false;
    }
    if (name.size() > DISK_NAME_WIDTH) {
        reason = "--name \"" + name + "\": a disk name holds at most 11 characters";
        return false;
    }
    std::string upper = name;
    for (char& c : upper) {
        c = ascii_upper(c);
        if (is_name_char(static_cast<unsigned char>(c))) continue;
        reason = "--name \"" + name + "\": the character '";
        reason += c;
        reason += "' cannot stand in a disk name (as in the disk-name field)";
        return false;
    }
    name = upper;
    return true;
}

bool take_value(const Option& o, std::string_view value, CommandLine& line, std::string& reason) {
    switch (o.opt) {
    case Opt::report:
        return parse_report_kind(value, line, reason);
    case Opt::inventory:
        line.inventory_dir = std::string(value);
        if (!line.inventory_dir.empty()) return true;
        reason = "--inventory needs a directory";
        return false;
    case Opt::description:
        line.description_given = true;
        return take_description(value, line.description, reason);
    case Opt::name:
        line.name = std::string(value);
        return check_disk_name(line.name, reason);
    case Opt::output:
        line.output = std::string(value);
        if (!line.output.empty()) return true;
        reason = "--output needs a file name";
        return false;
    case Opt::fields:
        return parse_field_list(value, line.fields, reason, line.further_fields);
    case Opt::find:
        line.find_text = std::string(value);
        if (!line.find_text.empty()) return true;
        reason = "--find needs a TEXT: a piece of a file name, \\GAMES\\ for a path or *.TXT";
        return false;
    case Opt::disk:
        line.disk_pattern = std::string(value);
        if (!line.disk_pattern.empty()) return true;
        reason = "--disk needs a disk name PATTERN, as in GAMES*";
        return false;
    case Opt::html:
        line.site_dir = std::string(value);
        if (!line.site_dir.empty()) return true;
        reason = "--html needs a folder for the site";
        return false;
    default:
        return true;
    }
}

// Two digits at most, so the result stays within 99 and cannot overflow. Zero passes here and is
// left to the caller's range check; empty text fails, which is what refuses "3-", "-3" and "1,,2".
bool parse_number(std::string_view text, int& number) {
    if (text.empty() || text.size() > 2) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

}  // namespace

bool is_command(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string_view first = argv[1];
    // Only the first argument decides, and help and version are compared whole.
    return first.starts_with("--") && first != "--help" && first != "--version";
}

bool parse_field_list(std::string_view list, char fields[EXPORT_FIELDS + 1], std::string& reason,
                      char* further) {
    char chosen[EXPORT_FIELDS + EXPORT_FURTHER_FIELDS + 1] = "NNNNNNNNNNNNNNNNNN";
    const int most = further ? EXPORT_FIELDS + EXPORT_FURTHER_FIELDS : EXPORT_FIELDS;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view item = list.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        const bool number = dash == std::string_view::npos
                                ? parse_number(item, first) && parse_number(item, last)
                                : parse_number(item.substr(0, dash), first) &&
                                      parse_number(item.substr(dash + 1), last);
        if (!number || first < 1 || last > most || first > last) {
            reason = "--fields takes field numbers from 1 to " + std::to_string(most) +
                     " between commas, as in 1,3,6-9 (\"" + std::string(item) + "\" is not one)";
            return false;
        }
        for (int n = first; n <= last; ++n) chosen[n - 1] = 'Y';
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    std::memcpy(fields, chosen, EXPORT_FIELDS);
    fields[EXPORT_FIELDS] = '\0';
    if (further) {
        std::memcpy(further, chosen + EXPORT_FIELDS, EXPORT_FURTHER_FIELDS);
        further[EXPORT_FURTHER_FIELDS] = '\0';
    }
    return true;
}

ParseEnd parse_command_line(int argc, char** argv, CommandLine& line, std::string& reason) {
    line = CommandLine{};
    std::optional<Command> command;
    std::vector<const Option*> given;
    std::vector<std::string> operands;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || !arg.starts_with("--")) {
            operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name =
            arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
        const Option* o = find_option(name);
        if (!o) {
            reason = "unknown option --" + std::string(name) + " (talliver --help lists them)";
            return ParseEnd::refused;
        }
        if (o->opt == Opt::help) return ParseEnd::help;
        if (o->opt == Opt::version) return ParseEnd::version;
        std::string_view value;
        if (o->takes_value) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                reason = "--" + std::string(name) + " needs a value";
                if (o->opt == Opt::report) reason += std::string(": ") + KIND_LIST;
                return ParseEnd::refused;
            }
            if (!take_value(*o, value, line, reason)) return ParseEnd::refused;
        } else if (equals != std::string_view::npos) {
            reason = "--" + std::string(name) + " takes no value";
            return ParseEnd::refused;
        }
        std::optional<Command> named;
        switch (o->opt) {
        case Opt::add:
            named = Command::add;
            break;
        case Opt::report:
            named = Command::report;
            break;
        case Opt::export_lines:
            named = Command::export_lines;
            break;
        case Opt::delete_disks:
            named = Command::delete_disks;
            break;
        case Opt::find:
            named = Command::find;
            break;
        case Opt::count:
            line.count_only = true;
            break;
        case Opt::html:
            named = Command::html;
            break;
        case Opt::dos:
            line.dos = true;
            break;
        case Opt::archives:
            line.archives = true;
            break;
        case Opt::name_from_file:
            line.name_from_file = true;
            break;
        case Opt::keep:
            line.keep = true;
            break;
        case Opt::changes:
            line.changes = true;
            break;
        case Opt::subdirs:
            line.subdirs = true;
            break;
        case Opt::no_subdirs:
            line.subdirs = false;
            break;
        case Opt::long_names:
            line.long_names = true;
            break;
        case Opt::csv:
            line.csv = true;
            break;
        default:
            break;
        }
        if (named) {
            if (command && *command != *named) {
                reason = std::string(command_option(*command)) + " and " + command_option(*named) +
                         " are two commands; give one at a time";
                return ParseEnd::refused;
            }
            command = named;
        }
        given.push_back(o);
    }
    if (!command) {
        reason = "no command; give --add, --report, --export, --delete, --find or --html "
                 "(talliver --help)";
        return ParseEnd::refused;
    }
    line.command = *command;
    for (const Option* o : given) {
        if (o->goes & goes_flag(*command)) continue;
        reason = "--" + std::string(o->name) + " goes with " + goes_with(o->goes) + ", not with " +
                 command_option(*command);
        return ParseEnd::refused;
    }
    switch (*command) {
    case Command::add:
        line.media = std::move(operands);
        if (line.media.empty()) {
            reason = "--add needs at least one MEDIUM (a directory, a disk image or a device)";
            return ParseEnd::refused;
        }
        if (!line.name.empty() && line.name_from_file) {
            reason = "--name and --name-from-file are two ways to name a disk; give one";
            return ParseEnd::refused;
        }
        if (!line.name.empty() && line.media.size() > 1) {
            reason = "--name names a single MEDIUM; for several, --name-from-file names each "
                     "after its file";
            return ParseEnd::refused;
        }
        break;
    case Command::delete_disks:
        line.names = std::move(operands);
        if (line.names.empty()) {
            reason = "--delete needs at least one disk NAME";
            return ParseEnd::refused;
        }
        break;
    case Command::report:
    case Command::export_lines:
    case Command::find:
    case Command::html:
        if (!operands.empty()) {
            reason = "unexpected argument \"" + operands.front() +
                     "\": " + command_option(*command) + " takes none";
            return ParseEnd::refused;
        }
        break;
    }
    return ParseEnd::command;
}

}  // namespace talliver
