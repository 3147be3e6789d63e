#pragma once
// A console for the benchmarks that take disks: it shows nothing and answers
// every question with ENTER (a label as it is, an offered name, an empty
// description).

#include "console/keys.h"
#include "console/screen.h"

namespace talliver::bench {

class EnterConsole final : public Console {
public:
    void present(const ScreenModel&) override {}
    int wait_key(const ScreenModel&) override { return KEY_ENTER_CODE; }
    bool key_ready(const ScreenModel&) override { return false; }
    void bell() override {}
};

}  // namespace talliver::bench
