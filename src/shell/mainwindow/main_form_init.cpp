#include "shell/mainwindow/main_form_init.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "gui/application/messages.h"
#include "gui/controls/gradient_panel.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/controls/status_bar.h"
#include "gui/controls/tool_bar.h"
#include "gui/controls/tree_view.h"
#include "gui/desktop/global_hot_keys.h"
#include "gui/desktop/tray_icon.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/command_images.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/drawing/program_icon.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "platform/program/program_paths.h"
#include "platform/settings/interface_font.h"
#include "platform/settings/settings_store.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_seams.h"
#include "shell/program/app_globals.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

// The toolbar's pictures, in the order of the toolbar image lists.
constexpr std::array<gui::CommandImage, 10> kToolbarImages = {
    gui::CommandImage::kSave,         gui::CommandImage::kNewFolder,
    gui::CommandImage::kNewRecord,    gui::CommandImage::kDelete,
    gui::CommandImage::kCopy,         gui::CommandImage::kEdit,
    gui::CommandImage::kSearch,       gui::CommandImage::kPrint,
    gui::CommandImage::kPrintPreview, gui::CommandImage::kClearClipboard};
// Button position -> image of the toolbar lists.
constexpr std::array<std::pair<int, int>, 10> kButtonImages = {
    {{0, 0}, {5, 1}, {6, 2}, {7, 5}, {8, 3}, {11, 4}, {10, 6}, {2, 7}, {3, 8}, {12, 9}}};

void LoadToolbarImages(TMainForm& mf) {
  for (const gui::CommandImage image : kToolbarImages) {
    mf.Ui().ToolbarImages24->Add(gui::LoadCommandImage(image, 24));
  }
  MakeDisabledImageList(*mf.Ui().ToolbarImages24, *mf.Ui().ToolbarImages24Disabled);
  // The large buttons' pictures are made when the toolbar first shows them.
  mf.Ui().ToolbarImages32->SetFiller([](gui::ImageList& images) {
    for (const gui::CommandImage image : kToolbarImages) {
      images.Add(gui::LoadCommandImage(image, 32));
    }
  });
  gui::ImageList* large = mf.Ui().ToolbarImages32;
  mf.Ui().ToolbarImages32Disabled->SetFiller(
      [large](gui::ImageList& images) { MakeDisabledImageList(*large, images); });
  for (const auto& [button, image] : kButtonImages) {
    mf.Ui().Toolbar->SetButtonImage(button, image);
  }
  mf.Ui().Toolbar->SetImages(mf.Ui().ToolbarImages24, mf.Ui().ToolbarImages24Disabled);
}

}  // namespace

void LayOutStartupPanel(TMainForm& mf) {
  // Sizing the frame resizes the panel, which asks for this layout again.
  if (mf.State().StartupLayoutRunning) return;
  mf.State().StartupLayoutRunning = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{mf.State().StartupLayoutRunning};
  gui::Control& frame = *mf.Ui().StartupFrame;
  gui::Control& panel = *mf.Ui().StartupPanel;
  // The frame spans the right side at its distance to the side's edges, less on a narrow side;
  // its edge is what the frame is larger than the panel it holds.
  const gui::Size side = mf.Ui().ListPanel->ClientSize();
  // The interface scaling is 0 until the interface font is chosen.
  const double ui_scale = InterfaceFontRunState().UiScaleX;
  const double scale = ui_scale > 0 ? ui_scale : 1.0;
  const int designed_margin = std::max(4, static_cast<int>(std::lround(kStartupFrameLeft * scale)));
  const int margin = std::clamp((side.width - kStartupComfortWidth) / 2, 4, designed_margin);
  const int edge = frame.Width() - panel.Width();
  const int inner = std::max(1, side.width - 2 * margin - edge);
  // The panel's own margin is that of the text in its lower left corner.
  const int gap = mf.Ui().StartupText->Left();
  // The logo's place in the upper right corner. The title takes the panel's width and grows
  // downwards; the links and the texts follow it.
  mf.Ui().LogoBox->SetPosition(std::max(0, inner - gap - mf.Ui().LogoBox->Width()),
                               mf.Ui().LogoBox->Top());
  const int right = inner - gap;
  const auto fit_width = [right](gui::Label& label) {
    label.SetWidth(std::max(1, right - label.Left()));
    label.FitToText();
  };
  // A link takes one line as long as there is room for it, else it wraps.
  const auto fit_link = [right](gui::Label& link) {
    link.SetWordWrap(false);
    link.FitToText();
    if (link.Left() + link.Width() > right) {
      link.SetWordWrap(true);
      link.SetWidth(std::max(1, right - link.Left()));
      link.FitToText();
    }
  };
  fit_width(*mf.Ui().StartupTitle);
  int top = std::max(68, mf.Ui().StartupTitle->Top() + mf.Ui().StartupTitle->Height() + 12);
  for (gui::Label* link : {mf.Ui().StartupLink1, mf.Ui().StartupLink2, mf.Ui().StartupLink3}) {
    if (link->Visible()) {
      fit_link(*link);
      link->SetPosition(link->Left(), top);
      top += std::max(24, link->Height() + 8);
    }
  }
  // The advert with its icon below the links, the text last.
  top = std::max(top + 4, 136);
  mf.Ui().AdvertText->SetPosition(mf.Ui().AdvertText->Left(), top);
  fit_width(*mf.Ui().AdvertText);
  mf.Ui().InfoIconBox->SetPosition(mf.Ui().InfoIconBox->Left(), top - 1);
  top += mf.Ui().AdvertText->Height();
  fit_link(*mf.Ui().AdvertLink);
  mf.Ui().AdvertLink->SetPosition(mf.Ui().AdvertLink->Left(), top);
  top += mf.Ui().AdvertLink->Height() + 4;
  fit_width(*mf.Ui().StartupText);
  if (!mf.Ui().StartupText->Text().empty()) {
    mf.Ui().StartupText->SetPosition(mf.Ui().StartupText->Left(), top);
    top += mf.Ui().StartupText->Height();
  }
  // As high as what it holds, at its place below the side's top unless the side is too low for
  // that; never past the side's lower edge.
  const int height = top + 12 + edge;
  const int frame_top = std::clamp(side.height - height - margin, 0, kStartupFrameTop);
  frame.SetBounds(margin, frame_top, inner + edge, std::min(height, side.height - frame_top));
}

void PaintInfoIcon(TMainForm&, gui::Canvas& canvas) {
  canvas.DrawImage(0, 0, gui::LoadSystemIcon(gui::SystemIcon::kInformation, 16));
}

namespace {

constexpr const char kLayoutSection[] = "MainWindow";

// The 16-pixel command images of the other windows, in the order of their list.
constexpr std::array<const char*, 8> kSmallCommandImages = {
    "Print16",  "PrintPreview16", "Filter16", "Delete16",
    "Attach16", "Properties16",   "user16",   "users16"};

// The main menu's "&Help topics".
constexpr int kHelpTopicsItem = 80;

// The diagnostic hot key: Ctrl+Alt+Shift+Backspace under its own identifier.
constexpr int kDiagnosticHotKeyId = 0x123;
constexpr int kVirtualKeyBack = 8;

uint8_t StateNumber(gui::WindowState state) {
  switch (state) {
    case gui::WindowState::kMinimized:
      return 1;
    case gui::WindowState::kMaximized:
      return 2;
    case gui::WindowState::kNormal:
      break;
  }
  return 0;
}

gui::WindowState StateOf(uint8_t number) {
  switch (number) {
    case 1:
      return gui::WindowState::kMinimized;
    case 2:
      return gui::WindowState::kMaximized;
    default:
      return gui::WindowState::kNormal;
  }
}

template <class Seam, class... Args>
void CallSeam(const Seam& seam, Args&&... args) {
  if (seam) {
    seam(std::forward<Args>(args)...);
  }
}

// Step 1: the workspace's way back into the window (the status and the title; the databases'
// views, which come with the tree, bind the rest), and the record list's images.
void ConnectWorkspace(TMainForm& mf) {
  TMainFormWorkspace& workspace = mf.Workspace();
  TMainForm* self = &mf;
  workspace.UpdateStatus = [self] { CallSeam(WindowSeams().UpdateTrayHint, *self); };
  workspace.UpdateTitle = [self] { CallSeam(WindowSeams().UpdateWindowTitle, *self); };
  if (GlobalsMade()) {
    mf.Ui().RecordList->SetSmallImages(&AppImages());
  }
}

// Step 7's 16-pixel list, published for the other windows.
void LoadSmallCommandImages(TMainForm& mf) {
  // Read when another window first shows them.
  mf.Ui().ToolbarImages16->SetFiller([](gui::ImageList& images) {
    for (const char* name : kSmallCommandImages) {
      images.Add(gui::LoadNamedIcon(name, 16));
    }
  });
}

// Step 9: "&Help topics" only where the help file lies beside the program.
void EnableHelpTopics(TMainForm& mf) {
  std::filesystem::path help = ModuleFileName();
  help.replace_extension(".chm");
  std::error_code error;
  mf.Ui().MainMenu->SetItemEnabled(kHelpTopicsItem, std::filesystem::is_regular_file(help, error));
}

// Steps 10 to 14: the stored bounds and state, the panels, the splitters, the description
// preview, the button size and the search values.
void RestoreLayout(TMainForm& mf) {
  {
    SettingsGroup settings(false);
    if (settings) {
      mf.Ui().Form->LoadPlacement(AppSettings(), kLayoutSection, false);
      mf.State().WindowState =
          static_cast<uint8_t>(AppSettings().ReadInteger(kLayoutSection, "WindowState",
                                                         StateNumber(mf.Ui().Form->State())) &
                               127);
    }
  }
  LayOutStartupPanel(mf);
  PrepareDialog(*mf.Ui().Form, false);
  // Again in the interface font's sizes.
  LayOutStartupPanel(mf);
  {
    SettingsGroup settings(false);
    if (settings) {
      SettingsStore& store = AppSettings();
      mf.Ui().TreePanel->SetWidth(
          store.ReadInteger(kLayoutSection, "Splitter", mf.Ui().TreePanel->Width()));
      mf.Ui().DescriptionPanel->SetHeight(
          store.ReadInteger(kLayoutSection, "HSplitter", mf.Ui().DescriptionPanel->Height()));
      mf.Ui().actDescriptionPreview->SetChecked(
          store.ReadBool(kLayoutSection, "DescrPreview", mf.Ui().actDescriptionPreview->Checked()));
      mf.State().ToolbarImages =
          static_cast<uint8_t>(store.ReadInteger(kLayoutSection, "ToolbarImages", 0));
      mf.State().SearchText = store.ReadString("Search", "Text", "");
      mf.State().SearchCaseSensitive = store.ReadBool("Search", "CaseSensitive", false);
      mf.State().SearchAllBases = store.ReadBool("Search", "SearchAllBases", false);
    }
  }
  // A tree wider than the window leaves no room for the list: half the width then.
  const int client_width = mf.Ui().Form->ClientSize().width;
  if (mf.Ui().TreePanel->Width() > client_width - 30) {
    mf.Ui().TreePanel->SetWidth(client_width / 2);
  }
  mf.Ui().actSmallButtons->SetChecked(mf.State().ToolbarImages == 0);
  mf.Ui().actLargeButtons->SetChecked(mf.State().ToolbarImages != 0);
  ApplyToolbarSize(mf);
}

// Step 16: minimised (to the tray or the task bar) or in the stored state.
void ApplyStartState(TMainForm& mf) {
  bool minimized = ShellRunState().KeepRunningMode;
  bool to_tray = ShellRunState().KeepRunningMode;
  {
    SettingsGroup settings(false);
    if (settings) {
      minimized = minimized || AppSettings().ReadBool("", "StartMinimized", false);
      to_tray = to_tray || AppSettings().ReadBool("", "HideToTray", true);
    }
  }
  if (!minimized) {
    mf.Ui().Form->SetState(StateOf(mf.State().WindowState));
    return;
  }
  mf.State().StartedMinimized = true;
  mf.Ui().Form->Hide();
  if (!to_tray) {
    // The one top-level window stands for the application's task bar button as well.
    mf.Ui().Form->SetState(gui::WindowState::kMinimized);
    mf.State().ShowFormOnRestore = true;
    return;
  }
  if (Applet() != nullptr) {
    Applet()->SetVisible(false);
  }
  if (WindowSeams().HideToTray) {
    WindowSeams().HideToTray(mf);
  } else {
    // Without the tray's own code: the icon with its menu is the way back.
    mf.Ui().TrayIcon->SetActive(true);
    mf.Ui().TrayMenu->SetItemVisible(0, true);
    mf.Ui().TrayMenu->SetItemVisible(1, true);
  }
}

// Step 20: the diagnostic key reaches the window as WM_HOTKEY; a desktop without global keys
// (or a key another program holds) goes without.
void RegisterDiagnosticHotKey(TMainForm& mf) {
  mf.State().DiagnosticHotKey = std::make_unique<gui::GlobalHotKeys>();
  gui::Form* form = mf.Ui().Form;
  mf.State().DiagnosticHotKey->OnHotKey = [form](int id) { form->PostMessage(gui::WM_HOTKEY, id); };
  gui::ModifierKeys modifiers;
  modifiers.control = true;
  modifiers.alt = true;
  modifiers.shift = true;
  (void)mf.State().DiagnosticHotKey->Register(kDiagnosticHotKeyId, kVirtualKeyBack, modifiers);
}

}  // namespace

void ApplyToolbarSize(TMainForm& mf) {
  const bool large = mf.State().ToolbarImages != 0;
  gui::ImageList* images = large ? mf.Ui().ToolbarImages32 : mf.Ui().ToolbarImages24;
  mf.Ui().Toolbar->SetImages(
      images, large ? mf.Ui().ToolbarImages32Disabled : mf.Ui().ToolbarImages24Disabled);
  const int size = large ? 32 : 24;
  SetToolbarButtonWidth(*mf.Ui().Toolbar, size + 8);
  mf.Ui().Toolbar->SetHeight(size + 8 - 3);
}

void InitMainForm(TMainForm& mf) {
  ConnectWorkspace(mf);
  mf.Ui().actDebugCopy->SetVisible(false);
  // Two fields of one blank each; the first ends 250 pixels from the left.
  mf.Ui().StatusBar = gui::NewStatusBar(*mf.Ui().Form, 2);
  mf.Ui().StatusBar->SetFieldWidth(0, 250);
  mf.Ui().StatusBar->SetFieldText(0, " ");
  mf.Ui().StatusBar->SetFieldText(1, " ");
  mf.Ui().Form->SetCaption("Pelorin");
  CallSeam(WindowSeams().UpdateTrayHint, mf);
  // Until the tree knows the databases, the start-up panel says there are none.
  mf.Ui().StartupTitle->SetText("There are no databases in selected folder.");
  mf.Ui().StartupTitle->SetWordWrap(true);
  mf.Ui().StartupTitle->FitToText();
  mf.Ui().StartupLink1->SetText("Create database");
  // The links take their texts' widths: the texts change with the selected node.
  for (gui::Label* link : {mf.Ui().StartupLink1, mf.Ui().StartupLink2, mf.Ui().StartupLink3}) {
    link->SetAutoSize(true);
  }
  mf.Ui().StartupLink1->Show();
  mf.Ui().AdvertText->SetText("Working as a team? Try Serevo, the client/server edition.");
  mf.Ui().AdvertText->FitToText();
  LoadToolbarImages(mf);
  LoadSmallCommandImages(mf);
  EnableHelpTopics(mf);
  RestoreLayout(mf);
  const MainFormSeams& seams = WindowSeams();
  if (seams.ApplySettings) {
    seams.ApplySettings(mf);
  } else if (gui::ShellServices* shell = gui::Services().shell) {
    shell->ApplySettings();
  }
  ApplyStartState(mf);
  mf.Ui().DescriptionLabel->SetText(" " + mf.Ui().DescriptionLabel->Text());
  CallSeam(seams.CreateDropTarget, mf);
  RegisterDiagnosticHotKey(mf);
}

void SaveMainFormLayout(TMainForm& mf) {
  const MainFormSeams& seams = WindowSeams();
  CallSeam(seams.ClearClipboardTexts, mf);
  mf.State().SearchText.clear();
  CallSeam(seams.ClearDropText, mf);
  CallSeam(seams.ClearItemClipboard);
  mf.State().DiagnosticHotKey.reset();
  try {
    SettingsGroup settings(true);
    if (settings) {
      SettingsStore& store = AppSettings();
      mf.Ui().Form->SavePlacement(store, kLayoutSection);
      store.WriteInteger(kLayoutSection, "Splitter", mf.Ui().TreePanel->Width());
      store.WriteInteger(kLayoutSection, "HSplitter", mf.Ui().DescriptionPanel->Height());
      store.WriteBool(kLayoutSection, "DescrPreview", mf.Ui().actDescriptionPreview->Checked());
      store.WriteInteger(kLayoutSection, "ToolbarImages", mf.State().ToolbarImages);
    }
  } catch (const std::exception&) {
    // The window goes in any case; a layout that cannot be stored stays as it was stored.
  }
  CallSeam(seams.FreeDropTarget, mf);
}

void ExitCommand(TMainForm& mf) {
  mf.State().Closing = true;
  mf.Ui().Form->PostMessage(gui::WM_CLOSE);
}

void MainFormCloseQuery(TMainForm& mf, bool& allow) {
  if (allow) {
    mf.Ui().Form->PostMessage(gui::WM_QUIT);
  }
}

void ShowMainWindow(TMainForm& mf) {
  if (Applet() != nullptr) {
    Applet()->SetVisible(true);
  }
  mf.Ui().Form->Show();
  mf.Ui().Form->Restore();
  mf.Ui().Form->BringToFront();
}

}  // namespace pelorin::shell
