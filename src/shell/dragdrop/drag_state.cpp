/*
 * Holds the state that the drag handlers share, in a function-local static created on first use,
 * and answers whether a drop copies and whether item drags may start.
 */
#include "shell/dragdrop/drag_state.h"

#include "gui/menus_keys/keyboard_state.h"
#include "platform/settings/settings_store.h"

namespace pelorin::shell {

namespace {
CopyKeyProbe& Probe() {
  static CopyKeyProbe probe;
  return probe;
}
}  // namespace

DragDropState& DragState() {
  static DragDropState state;
  return state;
}

bool CopyKeyDown() { return Probe() ? Probe()() : gui::CurrentModifierKeys().control; }

CopyKeyProbe SetCopyKeyProbe(CopyKeyProbe probe) {
  CopyKeyProbe previous = std::move(Probe());
  Probe() = std::move(probe);
  return previous;
}

bool ItemDragsAllowed() {
  // Without a usable settings group drags stay allowed, which matches the default.
  SettingsGroup group(false);
  return !group || AppSettings().ReadBool(kDefaultIniSection, "Dragndrop", true);
}

}  // namespace pelorin::shell
