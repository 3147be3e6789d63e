#include "tests/support/killed_save.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "dialogs/inventory_files.h"
#include "tests/support/scripted_console.h"

namespace talliver::test {

namespace {

// The hook is a plain function pointer: the step it waits for stands here.
SaveStep g_kill_at = SaveStep::done;

}  // namespace

void save_killed_at(Inventory& catalogue, SaveStep step, const char* file_inv,
                    const char* disk_inv) {
    g_kill_at = step;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        set_save_step_hook([](SaveStep at) {
            if (at == g_kill_at) raise(SIGKILL);
        });
        ScriptedConsole console;
        console.key('Y');
        save_inventory(catalogue, file_inv, 1, disk_inv);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace talliver::test
