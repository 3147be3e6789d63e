#include "console/prompts.h"

#include <cstring>

#include "console/screen.h"

namespace talliver {

int wait_to_proceed() {
    write_text("Press a key when ready to proceed ", 24, 23, scheme.hint);
    park_cursor();
    return read_key();
}
int wait_to_proceed_or_cancel() {
    write_text("Press a key when ready to proceed, ESC to cancel", 24, 16, scheme.hint);
    park_cursor();
    return read_key();
}
void draw_work_frame(bool) {}
void show_path_box(std::string_view) {}
void prepare_output_device(int& choice, char device[64], const char* report_path) {
    if (choice == 's') std::strcpy(device, "CON");
    if (choice == 'p') std::strcpy(device, "PRN");
    if (choice == 'f') std::strncpy(device, report_path, 63);
}

}  // namespace talliver
