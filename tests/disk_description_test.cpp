// The first line of FILE_ID.DIZ as a disk's description.
#include <gtest/gtest.h>

#include <string>

#include "inventory/disk_description.h"

namespace talliver::test {
namespace {

std::string from(std::string_view text) {
    return description_from_file_id(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(FileIdDescription, TheFirstLineWithTextAsTheFieldWouldHoldIt) {
    struct Case {
        std::string_view bytes;
        const char* description;
    };
    const Case cases[] = {
        {"DOOM v1.9 shareware\r\nid Software\r\n", "DOOM v19 shareware"},
        {"\r\n\r\n   Commander Keen   \n", "Commander Keen"},
        {"Tab\tand \x1b[2Jescape\x07", "Taband 2Jescape"},
        {"Comma, full stop. slash/ colon: star* gone", "Comma full stop slash colon st"},
        {"Caf\x82 Fran\x87"
         "ais",
         "Caf\x82 Fran\x87"
         "ais"},  // code page 437 letters stay
        {"Before the end\x1A and after", "Before the end"},
        {"", ""},
        {"\r\n\x01\x02\r\n", ""},
        {"A line that runs on for much longer than thirty", "A line that runs on for much l"},
    };
    for (const Case& c : cases) EXPECT_EQ(from(c.bytes), c.description) << c.bytes;
}

}  // namespace
}  // namespace talliver::test
