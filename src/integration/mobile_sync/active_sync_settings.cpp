/*
 * Builds, fills and saves a dialog that chooses which databases are synchronized, with the
 * registry as the store. The dialog is first built empty, then filled with one row per subkey that
 * opens, and OK writes changed checks back. Rows and Keys are filled in step, so a row's index
 * leads to its subkey when saving. Cancel writes nothing and leaves Result false.
 */
#include "integration/mobile_sync/active_sync_settings.h"

#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/font_description.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/settings/registry.h"

namespace pelorin {

namespace {

constexpr char kProductName[] = "Pelorin";

// "Enabled" of the open key: a missing or unreadable value counts as 0.
bool EnabledValue(const Registry& registry) {
  // A value that cannot be read as an integer ends here as false, so one bad subkey does not stop
  // the loading or saving of the others.
  try {
    return registry.ValueExists(kActiveSyncEnabledValue) &&
           registry.ReadInteger(kActiveSyncEnabledValue) != 0;
  } catch (const RegistryError&) {
    return false;
  }
}

std::string SubkeyPath(const std::string& name) {
  return std::string("\\") + kActiveSyncSettingsKey + "\\" + name;
}

}  // namespace

std::unique_ptr<TActiveSyncDialog> ShowActiveSyncSettings(gui::Form* parent) {
  auto dialog = std::make_unique<TActiveSyncDialog>();
  TActiveSyncDialog& d = *dialog;
  d.Form = gui::NewDialogForm(parent, LoadResString("%s Synchronization Settings"), 356, 327);
  gui::Form& form = *d.Form;
  d.Icon = gui::NewPaintBox(form);
  d.Icon->SetBounds(12, 12, 32, 32);
  // Only the drawing code runs here, and it captures nothing from the dialog.
  d.Icon->OnPaint = [](gui::PaintBox&, gui::Canvas& canvas) {
    canvas.DrawImageScaled(gui::Rect::FromBounds(0, 0, 32, 32), gui::LoadNamedIcon("MAINICON", 32));
  };
  d.Title = gui::NewLabel(form, LoadResString("%s Synchronization"));
  d.Title->SetAutoSize(true);
  d.Title->SetPosition(56, 8);
  d.Title->SetFont(gui::FontSpec{.name = "", .height = 0, .bold = true});
  d.Subtitle = gui::NewLabel(
      form, LoadResString("Synchronize %s databases on your mobile device with this computer."));
  d.Subtitle->SetWordWrap(true);
  d.Subtitle->SetBounds(56, 26, 290, 30);
  d.Line = gui::NewPanel(form, gui::PanelEdge::kLowered);
  d.Line->SetBounds(0, 60, 356, 2);
  d.ChooseLabel = gui::NewLabel(form, LoadResString("Choose databases to synchronize:"));
  d.ChooseLabel->SetAutoSize(true);
  d.ChooseLabel->SetPosition(12, 70);
  d.List = gui::NewListView(form, gui::ListViewStyle::kReport, false, false);
  d.List->SetName("DatabaseList");
  d.List->SetBounds(12, 88, 332, 194);
  d.List->SetCheckBoxes(true);
  d.List->SetHeaderVisible(false);
  d.List->AddColumn("", 328);
  d.Images = gui::NewImageList(form, 16, 16);
  gui::LoadIconToList("MAINICON", *d.Images);
  d.List->SetSmallImages(d.Images);
  d.OkButton = gui::NewButton(form, LoadResString("OK"));
  // The right edges line up: 188 + 75 + a gap of 6 gives 269, and 269 + 75 = 344, the list's 12 +
  // 332.
  d.OkButton->SetBounds(188, 294, 75, 23);
  // The handler keeps a reference to the heap object, so the returned pointer may be moved but the
  // dialog must outlive its form's clicks.
  d.OkButton->OnClick = [&d](gui::Control&) { ActiveSyncOkClick(d); };
  form.SetDefaultButton(d.OkButton);
  d.CancelButton = gui::NewButton(form, LoadResString("Cancel"));
  d.CancelButton->SetBounds(269, 294, 75, 23);
  d.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetCancelButton(d.CancelButton);
  PrepareDialog(form, true);
  return dialog;
}

void LoadActiveSyncList(TActiveSyncDialog& d) {
  // These three texts still hold "%s" from the builder; the name goes in here, before the dialog
  // is shown.
  for (gui::Control* text :
       {static_cast<gui::Control*>(d.Form.get()), static_cast<gui::Control*>(d.Title),
        static_cast<gui::Control*>(d.Subtitle)}) {
    text->SetText(FormatText(text->Text(), {kProductName}));
  }
  // Rows and Keys are emptied together, or a second load would pair rows with old subkeys.
  d.List->ClearItems();
  d.Keys.clear();
  Registry registry(RegistryRoot::CurrentUser, RegistryAccess::Read);
  std::vector<std::string> names;
  // If the key does not open, names stays empty and so does the list.
  if (registry.OpenKeyReadOnly(std::string("\\") + kActiveSyncSettingsKey)) {
    names = registry.GetKeyNames();
    registry.CloseKey();
  }
  for (const std::string& name : names) {
    // Skipped before a row is added, so neither the list nor Keys gets an entry.
    if (!registry.OpenKeyReadOnly(SubkeyPath(name))) continue;
    std::string shown;
    try {
      shown = registry.ReadString("Name");
    } catch (const RegistryError&) {
      // A value of another type shows as no name.
    }
    const bool enabled = EnabledValue(registry);
    registry.CloseKey();
    const int row = d.List->AddItem(shown);
    d.List->SetItemImage(row, 0);
    d.List->SetChecked(row, enabled);
    d.Keys.push_back(name);
  }
}

void ActiveSyncOkClick(TActiveSyncDialog& d) {
  Registry registry(RegistryRoot::CurrentUser, RegistryAccess::ReadWrite);
  for (size_t i = 0; i < d.Keys.size(); ++i) {
    if (!registry.OpenKey(SubkeyPath(d.Keys[i]), false)) continue;
    const bool checked = d.List->Checked(static_cast<int>(i));
    // Compares with the value stored now, not the one loaded. A stored 5 with a checked row stays
    // 5, and a missing value with an unchecked row stays missing.
    if (checked != EnabledValue(registry)) {
      registry.WriteInteger(kActiveSyncEnabledValue, checked ? 1 : 0);
    }
    registry.CloseKey();
  }
  d.Result = true;
  d.Form->SetModalResult(gui::kModalOk);
}

}  // namespace pelorin
