#pragma once

#include <string>

#include "platform/system/guid.h"

namespace pelorin::shell {

// The main window's search: the text and options of the last "Search..." and the position
// "Search again" goes on from.
struct TSearchState {
  std::string SearchText;
  bool SearchCaseSensitive = false;
  bool SearchAllBases = false;
  // The folder of the last hit; null when the next walk matches from where it starts.
  TGuid SearchFoundFolder;
  // The record of the last hit; null when the folder's records are matched from the first.
  TGuid SearchFoundRecord;
};

// The search of the run; the search commands keep it on the GUI thread, the only one that may
// touch it.
TSearchState& SearchState();

// The settings section "Search" and its keys.
inline constexpr const char kSearchSection[] = "Search";
inline constexpr const char kSearchTextKey[] = "Text";
inline constexpr const char kSearchCaseSensitiveKey[] = "CaseSensitive";
inline constexpr const char kSearchAllBasesKey[] = "SearchAllBases";

// Reads the text and the options from the settings (defaults: empty, off, off).
void LoadSearchSettings(TSearchState& state);

}  // namespace pelorin::shell
