// Where the programs keep their settings when no --config names a file:
// the working directory's cloud_asr_config.json when it exists (the place
// earlier versions used), otherwise the one in the user's configuration
// folder, $XDG_CONFIG_HOME/Qiravox (~/.config/Qiravox without it) or
// %APPDATA%\Qiravox on Windows, so that a program started from a desktop
// entry finds the same settings wherever its working directory is.
#pragma once

#include <filesystem>

namespace qiravox {

// The user's configuration folder for the program ("Qiravox" inside the
// platform's folder); empty when the environment names none. Any thread.
std::filesystem::path user_config_dir();

// The settings file by the rule above. Any thread.
std::filesystem::path default_settings_path();

// Makes default_settings_path() the settings file in use and creates its
// folder when needed (a new file is then written there at the first save).
// Call at program start, before other threads use the settings.
void use_default_settings_location();

} // namespace qiravox
