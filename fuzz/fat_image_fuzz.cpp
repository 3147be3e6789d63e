// Feeds arbitrary bytes to the disk-image reader as an image: it must report
// damage, never crash, hang or read past the bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/drives/fat_image.h"

using namespace talliver::fat;

namespace {

// Owns a copy of the input, so the volume never depends on the fuzzer's buffer.
class MemoryImage final : public ImageSource {
public:
    MemoryImage(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // The offset is tested first, because the unsigned subtraction after it would wrap for an
        // offset past the end and let the copy through.
        if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }
    std::uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Depth-first; path is shared by all levels, so each push is undone after its call, while entries
// is local because the loop still needs it after the recursion.
void walk(FatVolume& v, std::vector<std::string>& path, int& budget) {
    std::vector<FatDirEntry> entries;
    if (v.list(path, entries) != Status::ok) return;
    for (const FatDirEntry& e : entries) {
        // The budget counts entries across the whole walk, so an image whose directories loop back
        // still ends. Once it is spent, each caller returns at its next entry too.
        if (--budget <= 0 || path.size() >= 8) return;
        std::string name = e.name();
        if ((e.attribute & 0x10) && name != "." && name != "..") {
            path.push_back(name);
            walk(v, path, budget);
            path.pop_back();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Status status;
    auto volume = FatVolume::open_source(std::make_unique<MemoryImage>(data, size), status);
    if (!volume) return 0;
    char label[11];
    volume->read_label(label);
    volume->free_bytes();
    std::vector<std::string> path;
    int budget = 2000;
    walk(*volume, path, budget);
    return 0;
}
