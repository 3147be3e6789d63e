#include "shell/startup_screens.h"

namespace talliver {

char startup_questions(Settings& settings) {
    if (settings.info_screens != 'Y') settings.info_screens = 'N';
    if (settings.display_mode != 'C') settings.display_mode = 'B';
    return settings.info_screens;
}
char detect_display() { return 0; }
void show_info_screens() {}

}  // namespace talliver
