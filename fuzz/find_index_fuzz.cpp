// Feeds arbitrary bytes to the search index's reader: the first byte picks
// the length of a find text taken from the bytes after it, the rest is the
// index, its hashes made right (reseal_find_index) so that the checks
// behind them see any bytes. Whatever the bytes, opening and searching must
// neither crash nor read outside the index, and every hit must name a file
// the index counts, in ascending order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "find/find_index.h"
#include "find/find_query.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace talliver;
    if (size < 1) return 0;
    std::size_t text_length = data[0] % 16;
    ++data;
    --size;
    if (text_length > size) text_length = size;
    const std::string text(reinterpret_cast<const char*>(data), text_length);
    std::vector<unsigned char> bytes(data + text_length, data + size);
    reseal_find_index(bytes);
    FindIndex index;
    if (!index.open(bytes)) return 0;
    for (const std::string& each : {text, std::string("\\") + text, text + "*", std::string("A")}) {
        long previous = -1;
        index.search(make_find_query(each), nullptr, [&](const FindIndex::Hit& hit) {
            if (hit.file >= index.files() || static_cast<long>(hit.file) <= previous) std::abort();
            if (hit.disk_name.size() > 11) std::abort();
            previous = hit.file;
            return true;
        });
    }
    return 0;
}
