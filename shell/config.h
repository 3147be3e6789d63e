#pragma once
// The start-up of the settings: the questions for what is missing, the
// paths derived from the answers, and the write of CONFIG.TLV at the end
// (with its retry dialog). The settings themselves, their file and their
// paths are settings/settings.h, which the commands share.

#include <cstddef>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace talliver {

void write_config(const Settings& settings);
// The same for a settings file of another name (a DOS path).
void write_config_file(std::string_view dos_path, const Settings& settings);
// Settles display, information screens, path, drive and label option, fills
// paths; returns the label option in force ('Y' or 'N').
char startup_setup(Settings& settings, RunPaths& paths);
char ask_missing_settings(Settings& settings, char working_path[64], char scan_spec[64]);
// PATH_REFUSED_TEXT tells the user that inventory files live on drives A
// to M (names_inventory_drive).
extern const char* const PATH_REFUSED_TEXT;
// Why a typed inventory path cannot be taken, or an empty text when it can:
// it must begin with a letter from A to M, and a drive it names ("D:...")
// must be ready, else the text is the drive's error and how to map it. A
// path with no drive letter lies in the working folder, which is always there.
// Cut to width characters.
std::string inventory_path_refusal(const char* path, std::size_t width);
// Writes a refusal at (row, col) in error over the one shown there before,
// whose length shown holds (0 for none); an empty refusal takes it away.
void show_path_refusal(std::string_view refusal, int row, int col, std::size_t& shown);
}  // namespace talliver
