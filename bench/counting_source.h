#pragma once
// A disk source that tells every read to a function of the benchmark's (how
// many bytes, which sectors) before passing it on: handed to
// dos::host::wrap_disk_sources as bench::counting<the function>.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/drives/fat_image.h"

namespace talliver::bench {

using ReadCounter = void (*)(std::uint64_t offset, std::size_t size);

template <ReadCounter count> class CountingSource final : public fat::ImageSource {
public:
    explicit CountingSource(std::unique_ptr<fat::ImageSource> inner) : inner_(std::move(inner)) {}
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        count(offset, out.size());
        return inner_->read(offset, out);
    }
    std::uint64_t size() const override { return inner_->size(); }

private:
    std::unique_ptr<fat::ImageSource> inner_;
};

template <ReadCounter count>
std::unique_ptr<fat::ImageSource> counting(std::unique_ptr<fat::ImageSource> source) {
    return std::make_unique<CountingSource<count>>(std::move(source));
}

}  // namespace talliver::bench
