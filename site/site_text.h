#pragma once
// How the catalogue's bytes stand in the site's data files. Every data file
// is a script that hands one JavaScript template literal to the page (a page
// opened from file:// may not read its own files any other way); the text
// in it is the catalogue's code page 437 bytes as their Unicode glyphs, in
// UTF-8, with the three characters a template literal treats specially
// escaped. The page puts these texts into the document as text nodes,
// never as markup, so a name such as "<script>" stays a name.
//
// Byte 0 shows as a blank and 1 to 31 as the PC's symbols, so no glyph is a
// tab or a line end: the data files use those two to separate fields and
// records.

#include <string>
#include <string_view>

namespace talliver {

// Appends text (code page 437, up to its terminator or its end) as it
// stands inside a template literal.
void append_site_text(std::string& out, std::string_view text);
inline void append_site_field(std::string& out, const char* text) {
    append_site_text(out, std::string_view(text));
}
// A long name, as the medium gave it (UTF-8 where the medium is): each valid
// UTF-8 character as it stands, every control character (C1 too) and every
// byte that is not UTF-8 as U+FFFD (console/utf8.h utf8_unit), so that no
// name can end a field or a record or act on a terminal it is copied to.
void append_site_utf8(std::string& out, std::string_view text);

// The script of a data file: call(`body`) on the page's registry T, with
// the file's key first: T.disk("d-...",`...`).
std::string site_script(std::string_view call, std::string_view key, std::string_view body);

}  // namespace talliver
