#pragma once

#include <cstdint>
#include <memory>

#include "gui/languages/language_manager.h"
#include "gui/services/service_registry.h"
#include "platform/system/guid.h"

namespace pelorin::gui {

// What the folders above the GUI layer share of the run's state besides their services: the
// record the user opened last and the interface language. The main window, the record window,
// the options dialog, the wizard and the installer read and write it on the GUI thread, and the
// language is chosen there at start-up before any other thread runs: no other thread may touch
// this object.
struct SharedState {
  // The record whose web address the user opened last from the main window or the record window
  // (the null GUID when none); the form-filling wizard prefers it among its matches and clears it
  // when it closes.
  TGuid PreferredItemGuid{};
  // The language manager of the run (made by ChooseInterfaceLanguage), the language in use and
  // the program's build tag.
  std::unique_ptr<TKLocUtils> LanguageManager;
  TDLLInfoItem CurrentLanguage;
  uint32_t ExeLanguageValue = 0;
};

}  // namespace pelorin::gui
