#pragma once
// The find screen, opened from the main menu with F or "/": the user types,
// and after every key the files of the loaded catalogue that answer the
// text (find_query.h) are counted and listed, sixteen at a time; the arrows,
// PgUp, PgDn, Home and End move through all of them, ENTER shows the disk
// of the one selected, ESC goes back. It only reads the catalogue, so it
// serves the read-only second program as the first.
//
//   row 0       the title and the date
//   row 2       "Find: " and the text
//   row 3       what a text may be
//   row 4       the count of hits, or "no file matches"
//   row 5       the column titles
//   rows 6-21   the hits: disk, directory, 8.3 name, size, date, time, attribute
//   row 22      the selected hit's whole DOS path and its long name
//   row 24      the keys

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "find/find_index.h"
#include "store/catalogue.h"

namespace talliver {

// The hits of one loaded catalogue: its search index made in memory once,
// then searched for each text.
class CatalogueFinder {
public:
    explicit CatalogueFinder(const Inventory& inventory);
    // The files that answer text, in catalogue order.
    const std::vector<const FileEntry*>& find(std::string_view text);

private:
    const Inventory& inventory_;
    std::vector<unsigned char> bytes_;
    FindIndex index_;
    std::vector<const FileEntry*> files_;  // by their place in the catalogue
    std::vector<const FileEntry*> hits_;
};

void run_find_screen(const Inventory& inventory, const char* date_text);

}  // namespace talliver
