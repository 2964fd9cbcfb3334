#pragma once

#include <string>
#include <vector>

namespace pelorin::browsers {

// The wanted state of a browser list entry (bits 0-2).
enum class WantedState { kRemove = 0, kInstall = 1, kLeaveAlone = 2 };
WantedState WantedStateOf(uint32_t state);

// The program's Internet Explorer integration of the current user: the three context-menu
// entries with the program's pages, the add-on library's registration, the toolbar button and
// the Maxthon switches (install only; a removal leaves them). The add-on library's failures and
// those of the ini writes pass to the caller.
void InstallIEIntegration(WantedState mode);

// The context-menu entry `key` (below the current user's root) opening `page_file`; nothing
// when the page file is missing.
void AddMenuExtension(const std::string& key, const std::string& page_file);
// The names of the program's menu entries, in whatever language they were made: the subkeys
// of the menu key containing the product name.
std::vector<std::string> ProgramMenuEntries();

// The menu texts of the current interface language: "Generate password using Pelorin" and the
// others, with their pages, in menu order.
struct MenuEntry {
  std::string text;
  std::string page;
};
std::vector<MenuEntry> MenuEntries();

// The folder of the program's module file, with "/" at its end: the source of the files that
// the integration installs.
std::string SourceFolder();

}  // namespace pelorin::browsers
