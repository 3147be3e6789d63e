/*
 * Memory checks that check nothing: both answer go_on, the reset is empty.
 */
#include "store/memory_guard.h"

namespace talliver {

Flow check_memory(Inventory&, const char*, const char*, int) { return Flow::go_on; }
Flow check_memory_at_load() { return Flow::go_on; }
void reset_memory_guards() {}

}  // namespace talliver
