// Feeds arbitrary terminal bytes to the key parser. The first byte chooses
// UTF-8 or 8-bit mode and where the escape delay passes; every key that comes
// out must be a code the program can receive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/keys.h"
#include "platform/terminal/key_parser.h"

namespace {

bool valid_key(int key) {
    if (key == talliver::REFUSED_KEY) return true;
    if (key >= 1 && key <= 0xFF) return true;
    return key > talliver::EXTENDED_KEY && key <= talliver::EXTENDED_KEY + 0xFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    talliver::KeyParser parser(/*utf8=*/(mode & 1) != 0);
    if (mode & 2) parser.add_sequence("\x1b[A", talliver::KEY_F12);
    if (mode & 4) parser.add_sequence("\x1bOZZ", talliver::KEY_INS);
    const std::size_t flush_every = (mode >> 3) + 1;
    std::vector<int> keys;
    for (std::size_t i = 1; i < size; ++i) {
        parser.feed(data[i], keys);
        if (i % flush_every == 0) parser.flush(keys);
    }
    parser.flush(keys);
    if (parser.pending()) std::abort();
    for (int key : keys)
        if (!valid_key(key)) std::abort();
    return 0;
}
