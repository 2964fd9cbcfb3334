#pragma once

#include <string>

namespace pelorin::shell {

// The program's entry in the desktop's menu, in the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share): "applications/pelorin.desktop", which starts `program`, and the program's
// icon in the user's icon theme ("icons/hicolor/<size>x<size>/apps/pelorin.png" at every size,
// "icons/hicolor/scalable/apps/pelorin.svg").
struct DesktopEntryPlace {
  std::string entry;
  std::string icons;  // the "hicolor" folder
};
DesktopEntryPlace UserDesktopEntryPlace();

// The entry's text for the program file (its path quoted by the entry's rules); empty when no
// entry can name that path.
std::string DesktopEntryText(const std::string& program);

// Writes the icon and then the entry when there is no entry yet, so that a user who runs the
// program from a build finds it in the desktop's menu; an entry that is there (the user's own
// or one written before) is left as it is. True when it wrote them. A folder or file that cannot
// be written leaves the program's start alone: false, and a later start tries again.
bool InstallDesktopEntry(const std::string& program,
                         const DesktopEntryPlace& place = UserDesktopEntryPlace());

// The program file that the entry starts: the launcher beside the running program, else the
// running program itself.
std::string DesktopEntryProgram();

}  // namespace pelorin::shell
