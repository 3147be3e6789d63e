#pragma once
// The page's own script and style sheet, built into the program from
// site/assets/ (the build embeds them), so that the site a program writes
// always matches the data files it writes.

#include <string_view>

namespace talliver {

std::string_view site_app_script();
std::string_view site_style_sheet();

}  // namespace talliver
