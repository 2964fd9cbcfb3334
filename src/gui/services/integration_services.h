#pragma once

// What the other folders call of the hook glue, the browser requests, the installers and autorun,
// synchronisation and the mobile-device settings, as the shell calls them. Operations are added
// here as their callers are built; each has a body that says the service is missing, so a fake
// needs to override only what its test uses.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crypto/exception.h"

namespace pelorin::gui {

class IntegrationServices {
 public:
  virtual ~IntegrationServices() = default;

  // ---- Used by the Options dialog ----
  // One browser the program can integrate with. `state` as detected: bits 0-2 0 not
  // integrated, 1 integrated for this copy of the program, 2 by another copy; 8 the files to
  // install are missing; 16 the user may not change it. As input of ApplyBrowserIntegration
  // bits 0-2 are the wanted state: 0 remove, 1 install, 2 leave alone.
  struct Browser {
    std::string name;
    uint32_t state = 0;
  };
  // The browsers found; none without the integration.
  virtual std::vector<Browser> DetectBrowsers() { return {}; }
  // Installs or removes the browser menus as each entry's wanted state says.
  virtual void ApplyBrowserIntegration(const std::vector<Browser>& browsers,
                                       bool ignore_delete_errors) {
    (void)browsers;
    (void)ignore_delete_errors;
    throw Exception("The browser integration is not available.");
  }
  // The program's autorun entry as stored (a command line: the quoted program path followed
  // by " /hook" and " /check" as chosen); an empty text when there is none; nothing when the
  // place of the entries cannot be opened.
  virtual std::optional<std::string> AutorunEntry() { return std::nullopt; }
  // Writes or removes the autorun entry: hook_mode 1 the global hook, 0 the hook of this
  // process, 2 leaves the hook alone; check_mode 1 checks for expired records at logon.
  virtual void SetAutorun(int hook_mode, int check_mode, bool keep_local) {
    (void)hook_mode;
    (void)check_mode;
    (void)keep_local;
    throw Exception("The autorun entry cannot be changed: the integration is not available.");
  }
  // Calls the hook library beside the program (kind empty: the hook of this process, "Global"
  // the global one); 0 when nothing was installed.
  virtual uint8_t CallHookLibrary(bool install, const std::string& kind,
                                  const std::string& parameter) {
    (void)install;
    (void)kind;
    (void)parameter;
    return 0;
  }
  // ---- end of the Options dialog's operations ----
};

}  // namespace pelorin::gui
