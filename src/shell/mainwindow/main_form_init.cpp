#include "shell/mainwindow/main_form_init.h"

#include <algorithm>
#include <array>

#include "gui/action.h"
#include "gui/canvas.h"
#include "gui/command_images.h"
#include "gui/form.h"
#include "gui/gradient_panel.h"
#include "gui/image_list.h"
#include "gui/interface_utils.h"
#include "gui/label.h"
#include "gui/messages.h"
#include "gui/paint_box.h"
#include "gui/panel.h"
#include "gui/status_bar.h"
#include "gui/tool_bar.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form.h"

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
    mf.ToolbarImages24->Add(gui::LoadCommandImage(image, 24));
    mf.ToolbarImages32->Add(gui::LoadCommandImage(image, 32));
  }
  MakeDisabledImageList(*mf.ToolbarImages24, *mf.ToolbarImages24Disabled);
  MakeDisabledImageList(*mf.ToolbarImages32, *mf.ToolbarImages32Disabled);
  for (const auto& [button, image] : kButtonImages) {
    mf.Toolbar->SetButtonImage(button, image);
  }
  mf.Toolbar->SetImages(mf.ToolbarImages24, mf.ToolbarImages24Disabled);
}

}  // namespace

void LayOutStartupPanel(TMainForm& mf) {
  // The title keeps its width and grows downwards; the links and the text follow it.
  mf.StartupTitle->FitToText();
  int top = std::max(68, mf.StartupTitle->Top() + mf.StartupTitle->Height() + 12);
  for (gui::Label* link : {mf.StartupLink1, mf.StartupLink2, mf.StartupLink3}) {
    if (link->Visible()) {
      link->SetPosition(link->Left(), top);
      top += 24;
    }
  }
  // The advert with its icon below the links, the text last.
  top = std::max(top + 4, 136);
  mf.AdvertText->SetPosition(mf.AdvertText->Left(), top);
  mf.AdvertText->FitToText();
  mf.InfoIconBox->SetPosition(mf.InfoIconBox->Left(), top - 1);
  top += mf.AdvertText->Height();
  mf.AdvertLink->SetPosition(mf.AdvertLink->Left(), top);
  top += mf.AdvertLink->Height() + 4;
  if (!mf.StartupText->Text().empty()) {
    mf.StartupText->SetPosition(mf.StartupText->Left(), top);
    mf.StartupText->FitToText();
    top += mf.StartupText->Height();
  }
  // The frame grows with what it holds (the panel fills it).
  const int needed = top + 12 + (mf.StartupFrame->Height() - mf.StartupPanel->Height());
  if (mf.StartupFrame->Height() < needed) {
    mf.StartupFrame->SetHeight(needed);
  }
}

void PaintInfoIcon(TMainForm&, gui::Canvas& canvas) {
  canvas.DrawImage(0, 0, gui::LoadSystemIcon(gui::SystemIcon::kInformation, 16));
}

void InitMainForm(TMainForm& mf) {
  mf.actDebugCopy->SetVisible(false);
  // Two fields of one blank each; the first ends 250 pixels from the left.
  mf.StatusBar = gui::NewStatusBar(*mf.Form, 2);
  mf.StatusBar->SetFieldWidth(0, 250);
  mf.StatusBar->SetFieldText(0, " ");
  mf.StatusBar->SetFieldText(1, " ");
  mf.Form->SetCaption("Pelorin");
  mf.DescriptionLabel->SetText(" " + mf.DescriptionLabel->Text());
  // Until the tree knows the databases, the start-up panel says there are none.
  mf.StartupTitle->SetText("There are no databases in selected folder.");
  mf.StartupTitle->SetWordWrap(true);
  mf.StartupTitle->FitToText();
  mf.StartupLink1->SetText("Create database");
  // The links take their texts' widths: the texts change with the selected node.
  for (gui::Label* link : {mf.StartupLink1, mf.StartupLink2, mf.StartupLink3}) {
    link->SetAutoSize(true);
  }
  mf.StartupLink1->Show();
  mf.AdvertText->SetText("Working as a team? Try Serevo, the client/server edition.");
  mf.AdvertText->FitToText();
  LoadToolbarImages(mf);
  LayOutStartupPanel(mf);
}

void ExitCommand(TMainForm& mf) { mf.Form->PostMessage(gui::WM_CLOSE); }

void MainFormCloseQuery(TMainForm& mf, bool& allow) {
  if (allow) {
    mf.Form->PostMessage(gui::WM_QUIT);
  }
}

void ShowMainWindow(TMainForm& mf) {
  if (Applet != nullptr) {
    Applet->SetVisible(true);
  }
  mf.Form->Show();
  if (mf.Form->State() == gui::WindowState::kMinimized) {
    mf.Form->SetState(gui::WindowState::kNormal);
  }
  mf.Form->BringToFront();
}

}  // namespace pelorin::shell
