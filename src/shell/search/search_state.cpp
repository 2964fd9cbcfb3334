/*
 * Holds the one search state of the run and fills its text and options, but not its position, from
 * the settings.
 */
#include "shell/search/search_state.h"

#include "platform/settings/settings_store.h"

namespace pelorin::shell {

TSearchState& SearchState() {
  static TSearchState state;
  return state;
}

void LoadSearchSettings(TSearchState& state) {
  SettingsGroup group(false);
  // If the settings do not open, the state keeps its present values.
  if (!group) {
    return;
  }
  SettingsStore& store = AppSettings();
  state.SearchText = store.ReadString(kSearchSection, kSearchTextKey, "");
  state.SearchCaseSensitive = store.ReadBool(kSearchSection, kSearchCaseSensitiveKey, false);
  state.SearchAllBases = store.ReadBool(kSearchSection, kSearchAllBasesKey, false);
}

}  // namespace pelorin::shell
