// Arbitrary bytes as an archive of any kind: the first byte picks the name
// it is found under (a ZIP, a tar.gz, a self-extracting EXE, ...), the rest
// is the file, read through libarchive or our own readers as the walk reads
// it. The listing must end within the limits and give a member tree that
// checks out; the members' data, as the walk takes it for archives inside an
// archive, must come within the stream limit, each asked member at most
// once and in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "archives/archive_listing.h"
#include "fuzz/archive_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talliver;
    if (size < 1) return 0;
    constexpr const char* NAMES[] = {"A.ZIP", "A.LZH", "A.CAB", "A.RAR", "A.7Z",
                                     "A.TGZ", "A.TAR", "A.EXE", "A.ARJ", "A.ZOO"};
    const char* name = NAMES[data[0] % (sizeof NAMES / sizeof NAMES[0])];
    archives::MemorySource source(std::span(data + 1, size - 1));
    const archives::Listing listing = archives::list_archive(source, name);
    fuzz::check_listing(listing);
    // Every other member, so that a walk meets members it passes over.
    std::vector<std::size_t> wanted;
    for (std::size_t i = 0; i < listing.members.size() && wanted.size() < 64; i += 2)
        wanted.push_back(i);
    std::size_t next = 0;
    archives::read_members_data(source, name, wanted,
                                [&](std::size_t index, std::vector<std::uint8_t>& bytes) {
                                    while (next < wanted.size() && wanted[next] < index) ++next;
                                    if (next == wanted.size() || wanted[next] != index ||
                                        bytes.size() > archives::ARCHIVE_STREAM_BYTES_MAX)
                                        std::abort();
                                    ++next;
                                    return true;
                                });
    return 0;
}
