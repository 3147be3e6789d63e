#pragma once
// Consoles for the benchmarks: they show nothing and answer every key
// request with one key. EnterConsole, for the benchmarks that take disks,
// answers ENTER (a label as it is, an offered name, an empty description);
// YesConsole, for those that load and save a catalogue, answers Y.

#include "console/keys.h"
#include "console/screen.h"

namespace talliver::bench {

template <int KEY> class AnsweringConsole final : public Console {
public:
    void present(const ScreenModel&) override {}
    int wait_key(const ScreenModel&) override { return KEY; }
    bool key_ready(const ScreenModel&) override { return false; }
    void bell() override {}
};

using EnterConsole = AnsweringConsole<KEY_ENTER_CODE>;
using YesConsole = AnsweringConsole<'Y'>;

}  // namespace talliver::bench
