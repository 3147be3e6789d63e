#pragma once
// The full-screen program's save killed at one of its steps: in a child
// process, so that the test looks at what the kill left on the drive.

#include "store/catalogue.h"
#include "store/inventory_commit.h"

namespace talliver::test {

// Saves catalogue (Y to the save's question) to the pair's paths in a child
// process that is killed with SIGKILL when the save reaches step; a fatal
// failure when the child ends any other way (wrap the call in
// ASSERT_NO_FATAL_FAILURE).
void save_killed_at(Inventory& catalogue, SaveStep step, const char* file_inv,
                    const char* disk_inv);

}  // namespace talliver::test
