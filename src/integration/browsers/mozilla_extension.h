#pragma once

#include <string>
#include <string_view>

#include "integration/browsers/browser_detection.h"

namespace pelorin::browsers {

// Whether files that cannot be deleted end the work with an error or are passed over.
enum class DeleteErrors { kReport, kIgnore };

// Carries out a browser list whose states are the wanted ones (0 remove, 1 install, 2 leave
// alone): marks the settings with "IntVersion" = 7 first, hands an "Internet Explorer" entry 0 to
// InstallIEIntegration, then installs or removes the extension in each Mozilla-family entry.
// The first error ends the pass and is thrown; what was done so far stays.
void CarryOutBrowserList(const BrowserList& browsers, DeleteErrors delete_errors);
// The same, with an error shown to the user in a box of its message alone.
void ApplyBrowserIntegration(const BrowserList& browsers, DeleteErrors delete_errors);

// The user's application data folder with "/" at its end: the "AppData" shell folder of the
// user's registry, else the folder that holds the user's data folders ($XDG_DATA_HOME, else
// ~/.local/share).
std::string ApplicationDataFolder();
// Where a Firefox 1.5 install of the extension goes.
std::string FirefoxInstallFolder();
// The overlay's menu texts, each without its accelerator mark and written as XML text, in the
// overlay's place order.
std::string FilledOverlay(std::string overlay);
// A text as XML text or attribute value: "&", "<", ">" and both quotes as entities.
std::string XmlText(std::string_view text);

}  // namespace pelorin::browsers
