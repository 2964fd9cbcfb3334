/*
 * Builds the four-page install wizard and moves the user through it. InstallWizard creates the
 * state, reads the settings, lets one builder per page make its controls, and fills them before
 * showing the welcome page. From then on the button handlers call Next and Back, which pick a page
 * and leave all visibility changes to ShowPage. The chosen drive lives in ChosenDrive, kept in
 * step with the drop-down by its change handler and FillDriveList. Reaching the progress page
 * posts a message whose handler starts the install, and CurrentOptions turns the controls back
 * into settings.
 */
#include "integration/portable_install/install_wizard.h"

#include <filesystem>

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/etched_line.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr char kProduct[] = "Pelorin";
constexpr int kClientWidth = 424;
constexpr int kClientHeight = 307;
constexpr int kHeaderHeight = 56;
// The 2 pixels leave room for the etched line under the header. Pages therefore span 58 to 260,
// above the lower line at 263 and the buttons at 273.
constexpr int kPageTop = kHeaderHeight + 2;
constexpr int kPageHeight = 202;
constexpr int kButtonTop = 273;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kHelpContext = 150;
constexpr int kTextLeft = 20;
// Equal margins on both sides: 424 - 2 * 20 = 384.
constexpr int kTextWidth = kClientWidth - 2 * kTextLeft;

// The texts break their lines with CR, which a label shows as a line break.
std::string LabelText(std::string text) {
  // Characters are swapped one for one, so "\r\r" becomes two line breaks and shows as an empty
  // line between paragraphs.
  for (char& c : text) {
    if (c == '\r') c = '\n';
  }
  return text;
}

gui::Label* NewText(gui::Control& page, const std::string& text, int top, int height) {
  gui::Label* label = gui::NewWordWrapLabel(page, LabelText(text));
  label->SetBounds(kTextLeft, top, kTextWidth, height);
  return label;
}

// The box runs to 4 pixels before the right edge whatever its indent; at left 20 it is 400 wide.
gui::CheckBox* NewCheck(gui::Control& page, const std::string& caption, int left, int top,
                        int height = 19) {
  gui::CheckBox* box = gui::NewCheckBox(page, caption);
  box->SetBounds(left, top, kClientWidth - left - 4, height);
  return box;
}

// The error_code overload makes an unreadable or missing folder count as "no reports" instead of
// throwing while the wizard is being built.
bool ProgramHasReports(const std::string& program_folder) {
  std::error_code ignored;
  return std::filesystem::is_directory(program_folder + "/Reports", ignored);
}

std::string PageTitle(InstallPage page) {
  switch (page) {
    case InstallPage::kWelcome:
      return LoadResString("Welcome to Install to removable device Wizard!");
    case InstallPage::kDevice:
      return LoadResString("Please choose a device.");
    case InstallPage::kDatabases:
      return LoadResString("Please choose databases.");
    case InstallPage::kProgress:
      return LoadResString("Install in progress...");
  }
  // Reached only by a value outside the enumeration; the title is then empty.
  return {};
}

void BuildWelcomePage(TInstallWizard& w, gui::Panel& page) {
  // The text holds two %s, so the product name is passed twice.
  w.WelcomeText = NewText(
      page,
      FormatText(LoadResString("This wizard will install %s and chosen databases to a removable "
                               "device such a USB flash drive.\r\rYou will be able to run %s "
                               "directly from the device and use your databases stored on this "
                               "device.\r\rYou can plug the device to any computer and use your "
                               "data instantly."),
                 {kProduct, kProduct}),
      12, 140);
  w.ContinueLabel = NewText(page, LoadResString("Click Next to continue."), 172, 16);
}

// Disabling the edit leaves its text alone, so the folder name survives unticking the box and
// CurrentOptions still stores it. The grey colour only makes the state visible.
void UpdateFolderEdit(TInstallWizard& w) {
  const bool on = w.InstallToFolderCheck->Checked();
  w.FolderEdit->SetEnabled(on);
  w.FolderEdit->SetColor(on ? gui::kColorWindow : gui::kColorBtnFace);
}

void BuildDevicePage(TInstallWizard& w, gui::Panel& page) {
  w.DeviceLabel = NewText(
      page,
      FormatText(LoadResString("Please choose the device in which to install %s:"), {kProduct}), 12,
      16);
  w.DriveCombo = gui::NewComboBox(page, false);
  w.DriveCombo->SetBounds(kTextLeft, 32, kTextWidth, 22);
  w.DriveCombo->OnChange = [&w](gui::Control&) {
    // While FillDriveList rebuilds the items, a change notice would otherwise replace ChosenDrive
    // before the previous choice has been looked up in the new list.
    if (w.FillingDrives) return;
    const int index = w.DriveCombo->CurrentIndex();
    // Items stand in the order of Drives, so the index serves both. Without a selection the index
    // is negative and ChosenDrive becomes empty, which Next refuses.
    w.ChosenDrive = index >= 0 && static_cast<size_t>(index) < w.Drives.size()
                        ? w.Drives[static_cast<size_t>(index)].mount_point
                        : std::string();
  };
  w.ShowAllCheck = NewCheck(page, LoadResString("Show all devices"), kTextLeft, 62);
  w.ShowAllCheck->OnClick = [&w](gui::Control&) { w.FillDriveList(); };
  w.InstallToFolderCheck = NewCheck(page, LoadResString("Install in this folder:"), kTextLeft, 92);
  w.FolderEdit = gui::Edit::Create(page);
  w.FolderEdit->SetBounds(kTextLeft + 18, 114, 242, 21);
  w.InstallToFolderCheck->OnClick = [&w](gui::Control&) { UpdateFolderEdit(w); };
  w.ReportsCheck = NewCheck(page, LoadResString("Install print templates"), kTextLeft, 146);
}

void BuildDatabasesPage(TInstallWizard& w, gui::Panel& page) {
  w.DatabasesText = NewText(page,
                            LoadResString("You can install databases to the device.\rChoose "
                                          "databases to be installed:"),
                            6, 30);
  w.DatabaseList = gui::NewListView(page, gui::ListViewStyle::kList, false, false);
  w.DatabaseList->SetCheckBoxes(true);
  w.DatabaseList->SetBounds(kTextLeft, 40, kTextWidth, 72);
  w.SyncCheck =
      NewCheck(page, LoadResString("Synchronize database before overwriting"), kTextLeft, 118);
  w.ReadOnlyCheck =
      NewCheck(page, LoadResString("Set the read only attribute for databases at removable media"),
               kTextLeft, 138);
  w.OfflineCheck =
      NewCheck(page, LoadResString("Allow offline access for current user"), kTextLeft, 158);
  w.BeginLabel = NewText(page, LoadResString("Click Next to begin install."), 182, 16);
}

void BuildProgressPage(TInstallWizard& w, gui::Panel& page) {
  w.ProgressText = NewText(
      page, LoadResString("Install in progress.\r\rPlease wait, while needed files are copied..."),
      12, 120);
}

// The controls from the settings and the databases of the list.
void FillControls(TInstallWizard& w) {
  const InstallOptions& o = w.Options;
  // Set before the device page is first shown, because FillDriveList looks for this mount point
  // when it selects a drive.
  w.ChosenDrive = o.drive;
  w.ShowAllCheck->SetChecked(o.show_all_devices);
  w.InstallToFolderCheck->SetChecked(o.install_to_folder);
  w.FolderEdit->SetText(o.folder);
  UpdateFolderEdit(w);
  // Without a Reports folder beside the program there is nothing to copy, so the box is both
  // disabled and unticked, whatever the settings say.
  const bool reports = ProgramHasReports(w.Program.program_folder);
  w.ReportsCheck->SetEnabled(reports);
  w.ReportsCheck->SetChecked(reports && o.install_reports);
  bool accounts = false;
  for (TPwdBase* db : w.Databases) {
    // Rows are added in the order of Databases, one for each; CurrentOptions relies on this when
    // it uses a row number as an index.
    const int row = w.DatabaseList->AddItem(db->Name());
    bool chosen = false;
    // A stored name that matches no database of the list ticks nothing, and so is absent from what
    // CurrentOptions returns.
    for (const std::string& name : o.databases) chosen = chosen || SameText(name, db->Name());
    w.DatabaseList->SetChecked(row, chosen);
    // Users are asked for only on an open database, and no longer once one match is found.
    accounts = accounts || (db->IsOpen() && db->Users().HasUserOfKind(kUserKindAnyWindows));
  }
  // The keyboard starts at the first database (space ticks it).
  if (w.DatabaseList->RowCount() > 0) w.DatabaseList->SetCurrentRow(0);
  w.SyncCheck->SetChecked(o.sync);
  w.ReadOnlyCheck->SetChecked(o.set_read_only);
  w.OfflineCheck->SetChecked(o.offline_access);
  w.OfflineBoxShown = accounts;
  // The hidden box keeps the stored tick, so CurrentOptions passes that value on unchanged;
  // OfflineBoxShown tells separately whether the user could see it.
  w.OfflineCheck->SetVisible(accounts);
}

}  // namespace

void TInstallWizard::FillDriveList() {
  BusyScope busy;
  FillingDrives = true;
  // Drives is replaced together with the drop-down items; both must keep the same order, as a
  // selected index is looked up in Drives.
  Drives = ListDrives(*Source, ShowAllCheck->Checked());
  DriveCombo->Clear();
  for (const DriveEntry& drive : Drives) {
    const int item = DriveCombo->Add(drive.display_name + " (" + drive.mount_point + ")");
    DriveCombo->SetItemImage(
        item, gui::LoadNamedIcon(drive.removable ? "RemovableDrive16" : "FixedDrive16", 16));
  }
  // Takes the old ChosenDrive as the wish, so ticking "Show all devices" can keep the selection.
  const int index = ChooseDrive(*Source, Drives, ChosenDrive);
  DriveCombo->SetCurrentIndex(index);
  FillingDrives = false;
  // Set by hand because the change handler is muted during the refill. With no drive to choose it
  // becomes empty.
  ChosenDrive = index >= 0 ? Drives[static_cast<size_t>(index)].mount_point : std::string();
}

void TInstallWizard::ShowPage(InstallPage page) {
  Page = page;
  // The page's enumeration value is its index in Pages, so exactly one panel is visible.
  for (int i = 0; i < 4; ++i) Pages[i]->SetVisible(i == static_cast<int>(page));
  TitleLabel->SetText(PageTitle(page));
  const bool last = page == InstallPage::kProgress;
  NextButton->SetVisible(!last);
  BackButton->SetVisible(page != InstallPage::kWelcome && !last);
  // Drives are listed on the first visit only. Going back and forth keeps the list and the choice;
  // after that, clicking "Show all devices" refills it.
  if (page == InstallPage::kDevice && !DrivesListed) {
    DrivesListed = true;
    FillDriveList();
  }
  // Posted rather than called, so ShowPage returns and the page can be drawn before the long
  // copying starts.
  if (last) Form->PostMessage(kInstallDeferredMessage);
}

void TInstallWizard::Next() {
  switch (Page) {
    case InstallPage::kWelcome:
      ShowPage(InstallPage::kDevice);
      return;
    case InstallPage::kDevice:
      // The run needs a target, so an empty choice keeps the user on this page with the focus on
      // the drop-down.
      if (ChosenDrive.empty()) {
        DriveCombo->SetFocus();
        (void)MsgBox(LoadResString("Please choose target device."), MB_ICONERROR);
        return;
      }
      // With no databases to offer, the selection page is skipped and the install starts directly.
      ShowPage(Databases.empty() ? InstallPage::kProgress : InstallPage::kDatabases);
      return;
    case InstallPage::kDatabases:
      ShowPage(InstallPage::kProgress);
      return;
    case InstallPage::kProgress:
      return;
  }
}

// The order of the tests matters: ShowPage changes Page, so with the databases test first, one
// click there would go to the device page and then on to the welcome page.
void TInstallWizard::Back() {
  if (Page == InstallPage::kDevice) ShowPage(InstallPage::kWelcome);
  if (Page == InstallPage::kDatabases) ShowPage(InstallPage::kDevice);
}

InstallOptions TInstallWizard::CurrentOptions() const {
  // Starting from the settings as read keeps the value of any option not assigned below.
  InstallOptions o = Options;
  o.show_all_devices = ShowAllCheck->Checked();
  o.drive = ChosenDrive;
  o.folder = FolderEdit->Text();
  o.install_to_folder = InstallToFolderCheck->Checked();
  o.install_reports = ReportsCheck->Enabled() && ReportsCheck->Checked();
  // Removes the names copied from Options, or databases ticked before would appear twice or stay
  // after being unticked.
  o.databases.clear();
  for (int row = 0; row < DatabaseList->RowCount(); ++row) {
    if (DatabaseList->Checked(row))
      o.databases.push_back(Databases[static_cast<size_t>(row)]->Name());
  }
  o.set_read_only = ReadOnlyCheck->Checked();
  o.offline_access = OfflineCheck->Checked();
  o.sync = SyncCheck->Checked();
  return o;
}

void InstallWizard(std::unique_ptr<TInstallWizard>& wizard, gui::Form* parent,
                   std::unique_ptr<DriveSource> source) {
  wizard = std::make_unique<TInstallWizard>();
  // The handlers below capture this reference, so the wizard object must outlive its form's
  // events.
  TInstallWizard& w = *wizard;
  w.Source = std::move(source);
  w.Program = CurrentProgramFiles();
  {
    // The braces end the settings group as soon as the options are read.
    SettingsGroup settings(false);
    w.Options = ReadInstallOptions(AppSettings());
  }
  // Without a shell service the list stays empty, and Next then passes over the databases page.
  if (gui::Services().shell != nullptr) w.Databases = gui::Services().shell->DatabaseList();

  w.Form = gui::NewDialogForm(parent, LoadResString("Install to removable device Wizard"),
                              kClientWidth, kClientHeight);
  gui::Form& form = *w.Form;
  form.SetHelpContext(kHelpContext);

  w.Header = gui::NewPanel(form);
  w.Header->SetBounds(0, 0, kClientWidth, kHeaderHeight);
  w.Header->SetColor(gui::kColorWindow);
  w.TitleLabel = gui::NewLabel(*w.Header, PageTitle(InstallPage::kWelcome));
  w.TitleLabel->SetBounds(kTextLeft, 20, kTextWidth, 18);
  w.TitleLabel->SetTransparent(true);
  gui::FontSpec bold = w.TitleLabel->Font();
  bold.bold = true;
  w.TitleLabel->SetFont(bold);
  gui::NewEtchedLine(form, gui::Rect::FromBounds(0, kHeaderHeight, kClientWidth, 2));

  using Builder = void (*)(TInstallWizard&, gui::Panel&);
  // Must follow the order of InstallPage, since ShowPage indexes Pages by that value.
  constexpr Builder kBuilders[4] = {BuildWelcomePage, BuildDevicePage, BuildDatabasesPage,
                                    BuildProgressPage};
  for (int i = 0; i < 4; ++i) {
    w.Pages[i] = gui::NewPanel(form);
    w.Pages[i]->SetBounds(0, kPageTop, kClientWidth, kPageHeight);
    kBuilders[i](w, *w.Pages[i]);
  }
  gui::NewEtchedLine(form, gui::Rect::FromBounds(8, kButtonTop - 10, kClientWidth - 16, 2));

  w.BackButton = gui::NewButton(form, LoadResString("< Back"));
  // Counted from the right edge: Back starts at 181, Next at 256 and Cancel at 341, so Back and
  // Next touch and Cancel stands 10 pixels apart.
  w.BackButton->SetBounds(kClientWidth - 8 - 3 * kButtonWidth - 10, kButtonTop, kButtonWidth,
                          kButtonHeight);
  w.BackButton->OnClick = [&w](gui::Control&) { w.Back(); };
  w.NextButton = gui::NewButton(form, LoadResString("Next >"));
  w.NextButton->SetBounds(kClientWidth - 8 - 2 * kButtonWidth - 10, kButtonTop, kButtonWidth,
                          kButtonHeight);
  w.NextButton->OnClick = [&w](gui::Control&) { w.Next(); };
  w.CancelButton = gui::NewButton(form, LoadResString("Cancel"));
  w.CancelButton->SetBounds(kClientWidth - 8 - kButtonWidth, kButtonTop, kButtonWidth,
                            kButtonHeight);
  w.CancelButton->SetModalResultOnClick(gui::kModalCancel);
  form.SetDefaultButton(w.NextButton);
  form.SetCancelButton(w.CancelButton);
  form.OnMessage = [&w](gui::Message& message) {
    // Other messages are reported as not handled here.
    if (message.msg != kInstallDeferredMessage) return false;
    w.RunInstallPage();
    return true;
  };

  // Needs the controls of every page, so it runs after all builders; ShowPage in turn needs the
  // title and the buttons.
  FillControls(w);
  w.ShowPage(InstallPage::kWelcome);
  PrepareDialog(form, true);
}

}  // namespace pelorin
