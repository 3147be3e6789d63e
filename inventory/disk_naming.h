#pragma once
// Volume label and disk naming, and the disk description.

#include <string_view>

#include "store/catalogue.h"

namespace talliver {

class TakenNames;

// What the naming of a disk consults beyond the disk.
struct NamingAids {
    // The name a medium without a label is offered (a changer's medium named
    // after its file), empty for none.
    std::string_view offer;
    // The names this sitting took: a medium whose label one of them holds is
    // offered its file name instead, saying why; an offer one of them holds
    // is told apart (TakenNames::distinct). Null: none.
    const TakenNames* sitting = nullptr;
    // A name this catalogue holds is shown as the disk it would replace
    // while the name is asked (show_replaces_notice). Null: not shown.
    const Inventory* catalogue = nullptr;
};

// The notice of the disk name would replace in catalogue, or no notice
// when it names none. name: blank-padded or not, as typed so far.
void show_replaced_disk(const Inventory& catalogue, std::string_view name);

// name: 11 characters blank-padded from the label, or 11 zero bytes without one.
void read_volume_label(const char* scan_spec, char name[12]);
// True when the label was written.
bool write_volume_label(const char* name, const char* scan_spec, bool rename);
// offer: a name the field starts with, for ENTER to take (empty: none);
// with aids.catalogue, the disk the name typed so far would replace is shown
// before every key; top_line, when not empty, stands in the box in place of
// the no-label line.
void ask_disk_name(char name[12], bool no_label, std::string_view offer = {},
                   const NamingAids& aids = {}, std::string_view top_line = {});
// False when the user abandoned the disk.
bool settle_disk_name(char name[12], const char* scan_spec, char label_option,
                      const NamingAids& aids = {});
// offer: the description the field starts with (empty: none).
void ask_disk_description(char description[31], std::string_view offer = {});

}  // namespace talliver
