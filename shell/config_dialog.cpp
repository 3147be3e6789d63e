#include "shell/config_dialog.h"

namespace talliver {

void config_update_dialog(Settings&, char*, char*, char*) {}

}  // namespace talliver
