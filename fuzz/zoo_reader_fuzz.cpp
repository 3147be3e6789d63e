// Arbitrary bytes as an ZOO archive: the reader must end, stay within the
// limits and the bytes, and give a member tree that checks out.
#include <cstddef>
#include <cstdint>
#include <span>

#include "archives/archive_listing.h"
#include "fuzz/archive_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talliver;
    archives::MemorySource source(std::span(data, size));
    archives::Listing listing;
    archives::list_zoo(source, listing);
    fuzz::check_listing(listing);
    return 0;
}
