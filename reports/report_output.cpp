#include "reports/report_output.h"

#include <cstring>

namespace talliver {

int pick_output_choice() { return 2; }
bool open_report_output(std::string_view, dos::OpenMode, dos::File&) { return false; }
int check_stop_printing(dos::File&) { return 0; }
void fit_subdir_column(char dest[28], const char*) {
    std::memset(dest, ' ', 27);
    dest[27] = 0;
}
void show_nothing_to_report() {}

}  // namespace talliver
