// CONFIG.TLV decoding and the start-up that settles what it holds: any bytes
// must give settings the program can run with, after asking for whatever is
// impossible, and never a crash or a path that overruns its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "console/screen.h"
#include "settings/config_record.h"
#include "shell/config.h"

namespace {

using namespace talliver;

// Answers every start-up question: title key, N for the colour and
// information questions, "C:\" for a path, A for a drive, N for labels.
// Questions that do not take a key ring the bell and get the next one.
class AnsweringConsole final : public Console {
public:
    void present(const ScreenModel&) override {}
    int wait_key(const ScreenModel&) override {
        static constexpr char ANSWERS[] = "NC:\\\rA";
        if (++keys_read_ > 10000) std::abort();  // a question that never ends
        return static_cast<unsigned char>(ANSWERS[next_++ % (sizeof ANSWERS - 1)]);
    }
    bool key_ready(const ScreenModel&) override { return true; }
    void bell() override {}

private:
    std::size_t next_ = 0;
    int keys_read_ = 0;
};

void check(bool ok) {
    if (!ok) std::abort();
}

bool terminated_within(const char* text, std::size_t size) {
    return std::memchr(text, 0, size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Settings settings = decode_config(std::span<const std::uint8_t>(data, size));
    check(terminated_within(settings.inventory_path, sizeof settings.inventory_path));

    // What is decoded encodes back to the same record (bytes 69 stays 0).
    const ConfigRecord record = encode_config(settings);
    check(record[CONFIG_RESERVED_OFFSET] == 0);
    const Settings again = decode_config(record);
    check(std::strcmp(again.inventory_path, settings.inventory_path) == 0);
    check(again.display_mode == settings.display_mode &&
          again.subdir_names == settings.subdir_names);

    AnsweringConsole console;
    Console* previous = attach_console(&console);
    scheme = MONO_SCHEME;
    RunPaths paths;
    const char label = startup_setup(settings, paths);
    attach_console(previous);

    check(settings.display_mode == 'C' || settings.display_mode == 'B');
    check(settings.info_screens == 'Y' || settings.info_screens == 'N');
    check(label == 'Y' || label == 'N');
    check(settings.inventory_drive >= 'A' && settings.inventory_drive <= 'Z');
    check(settings.inventory_path[0] >= 'A' && settings.inventory_path[0] <= 'M');
    check(std::strlen(settings.inventory_path) <= 52);
    for (const char* path : {paths.file_inv_path, paths.disk_inv_path, paths.inventory_dir,
                             paths.report_dir, paths.scan_spec})
        check(terminated_within(path, 64));
    check(paths.scan_spec[0] == settings.inventory_drive);
    return 0;
}
