#pragma once

#include <sys/types.h>

#include <string>

namespace pelorin {

// The user's settings folder: $PELORIN_CONFIG_DIR, else $XDG_CONFIG_HOME/pelorin, else
// ~/.config/pelorin. Not created here.
std::string UserConfigFolder();
// The machine's settings folder, read-only to users: $PELORIN_SYSTEM_DIR, else /etc/pelorin.
std::string SystemConfigFolder();
// The user's data folder: $XDG_DATA_HOME/pelorin, else ~/.local/share/pelorin.
std::string UserDataFolder();
// The folder of every program's data of the user, the desktop's menu entries and icons among
// them: $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataHome();
// The user's home folder: $HOME, else the account's home folder.
std::string HomeFolder();
// The current user's account name (from getuid(), never from the environment); the uid in
// decimal when the account has no name usable as a file name.
std::string CurrentUserName();
// Creates a folder with its missing parents (mode 0700 for the folders made). Throws
// SystemError naming the folder.
void CreateFolders(const std::string& folder, mode_t mode = 0700);

}  // namespace pelorin
