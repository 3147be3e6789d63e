#pragma once
// The disk name a medium without a volume label is offered under: its file
// name without the extension, upper-cased, every character the disk-name field
// refuses as "_", cut to 11 ("~/floppies/games2.img" offers "GAMES2"). The
// disk changer puts it into the name field and the shell's --add takes it, so
// that a shelf of images is named the same way whichever way it is taken.

#include <string>
#include <string_view>

namespace talliver {

// host_path: the medium as the user named it (an image, a device, a
// directory; a trailing "/" is ignored). At most 11 characters, not padded;
// empty when the path has no name (only "/").
std::string disk_name_from_medium(std::string_view host_path);

// What a disk changer holds, as Add/Update names it under its prompt, in at
// most width characters: "GAMES3.IMG, 12 of 300" (name: the medium's file
// name as the host has it, shown printable and cut in its middle to leave
// the place whole), or after the last medium "Drive empty: all 300 taken"
// (place 0).
std::string medium_line(std::string_view name, int place, int count, std::size_t width);

}  // namespace talliver
