#pragma once
// The 8.3 names DOS sees for host names, and the DOS name-matching rules.
// Pure functions: names in, names out.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talliver::dos::host {

// "NAME.EXT" and its NUL.
using ShortName = std::array<char, 13>;

// A name DOS stores as it is: 1 to 8 upper-case name characters, optionally a
// dot and 1 to 3 more.
bool is_valid_short_name(std::string_view name);

// The aliases of one directory's entries. names must be sorted by their bytes
// (the fixed order in which the directory is given); "." and ".." must not be
// among them. The result is parallel to names. Names kept as they are take
// precedence, then names that differ from a valid one only in case (the first
// in name order when several do), then the rest get "~N" aliases:
//   - a name alone with its readable prefix (the first six characters of the
//     base, and the extension) gets that prefix and "~1" (MYDOCU~1.DOC);
//   - names that share one, and a name whose upper-case form is another's,
//     get two characters of the base, four hex digits of a hash of the whole
//     host name, and "~1" (MY3F0A~1.DOC);
//   - "~2", "~3" and so on only where the first choice is taken already (a
//     true collision of hashes, or a host name of that form), in name order.
// So the same names always give the same aliases, and adding or removing one
// name changes at most one other's alias (the partner of a prefix that
// becomes shared or single again, or the name whose alias it takes or frees),
// unless hashes collide.
std::vector<ShortName> assign_short_names(std::span<const std::string_view> names);

// The name a file or directory created under the DOS name component gets on
// the host: upper case, cut to 8.3 as DOS cuts it. False when the component
// holds a character DOS refuses in names (wildcards included) or is empty.
bool creation_name(std::string_view component, std::string& host_name);

// The 11-character directory-entry form ("README  TXT"); "*" in a pattern
// fills the rest of its field with "?".
using FcbName = std::array<char, 11>;
FcbName fcb_form(std::string_view name);
// A search pattern's "?" matches any character; letters match in either case.
bool fcb_matches(const FcbName& pattern, const FcbName& name);

// The DOS name upper-cased in ASCII.
std::string dos_upper(std::string_view text);
// True when the names differ at most in the case of ASCII letters, as DOS
// finds a name typed in either case.
bool same_dos_name(std::string_view a, std::string_view b);

}  // namespace talliver::dos::host
