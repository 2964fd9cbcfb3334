#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/services/integration_services.h"

namespace pelorin::browsers {

using BrowserList = std::vector<gui::IntegrationServices::Browser>;

// The state bits of a detected browser.
inline constexpr uint32_t kStateMask = 7;
inline constexpr uint32_t kIntegratedHere = 1;
inline constexpr uint32_t kIntegratedElsewhere = 2;
inline constexpr uint32_t kFilesMissing = 8;
inline constexpr uint32_t kNoWriteAccess = 16;

// The browsers the program can integrate with: "Internet Explorer" first, always, then one entry
// per distinct browser program registered under the machine's Mozilla key (Thunderbird left
// out), each with its state: whose integration it holds, whether the files to install are
// missing beside the program and whether this user may change it. A script of an installed
// extension that cannot be read throws.
BrowserList DetectBrowsers();

// The Mozilla extension's source folder beside the program holds every file an install needs.
bool ExtensionFilesPresent();
// The folder a Firefox 1.5 install of the extension was made in, from the user's Firefox
// extensions key; empty when there is none.
std::string FirefoxExtensionFolder();
// The browser program a Mozilla-family entry names ("PathToExe" of its "bin" key); nothing when
// the key is missing, empty when the value is.
std::optional<std::string> BrowserProgram(const std::string& entry_name);

}  // namespace pelorin::browsers
