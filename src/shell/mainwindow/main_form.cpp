#include "shell/mainwindow/main_form.h"

#include "gui/application.h"
#include "gui/button.h"
#include "gui/edit.h"
#include "gui/form.h"
#include "gui/image_list.h"
#include "gui/label.h"
#include "gui/list_view.h"
#include "gui/paint_box.h"
#include "gui/panel.h"
#include "gui/timer.h"
#include "gui/tool_bar.h"
#include "gui/tree_view.h"
#include "shell/commands/main_form_handlers.h"
#include "shell/mainwindow/applet.h"

namespace pelorin::shell {

TMainForm* MainForm = nullptr;

TMainForm::TMainForm() = default;

TMainForm::~TMainForm() = default;

namespace {

// The form and the events of the application window and the form.
void BuildForm(TMainForm& mf, TApplet& applet) {
  mf.FormHolder = gui::NewForm(nullptr, " ");
  mf.Form = mf.FormHolder.get();
  gui::Form& form = *mf.Form;
  form.SetHelpContext(400);
  form.SetFont(gui::FontSpec{{}, 14});
  form.SetClientSize(574, 362);
  form.SetMinSize(gui::Size{400, 350});
  TMainForm* self = &mf;
  applet.OnCloseQuery = [self](TApplet&, bool& allow) {
    if (Handlers().CloseQuery) Handlers().CloseQuery(*self, allow);
  };
  form.OnCloseQuery = [self](gui::Form&, bool& allow) {
    if (Handlers().CloseQuery) Handlers().CloseQuery(*self, allow);
  };
  form.OnDestroy = [self](gui::Form&) {
    if (Handlers().SaveMainFormLayout) Handlers().SaveMainFormLayout(*self);
    if (MainForm == self) MainForm = nullptr;
    // The loop ends when the application window goes.
    if (Applet != nullptr && Applet->Running() && gui::Application::Current() != nullptr) {
      gui::Application::Current()->Terminate();
    }
  };
}

void BuildTimers(TMainForm& mf) {
  TMainForm* self = &mf;
  mf.ScrollTimer = gui::NewTimer(*mf.Form, 100);
  mf.ScrollTimer->OnTimer = [self](gui::Timer&) {
    if (Handlers().AutoScrollTick) Handlers().AutoScrollTick(*self);
  };
  mf.MainTimer = gui::NewTimer(*mf.Form, 500);
  mf.MainTimer->OnTimer = [self](gui::Timer&) {
    if (Handlers().MainTimerTick) Handlers().MainTimerTick(*self);
  };
  mf.WatchdogTimer = gui::NewTimer(*mf.Form, 60000);
  mf.WatchdogTimer->OnTimer = [self](gui::Timer&) {
    if (Handlers().HookWatchdogTick) Handlers().HookWatchdogTick(*self);
  };
}

void BuildLeftSide(TMainForm& mf) {
  mf.TreePanel = gui::NewPanel(*mf.Form);
  mf.TreePanel->SetWidth(167);
  mf.TreePanel->SetAlign(gui::Align::kLeft);
  mf.TreeCaption = gui::NewPanel(*mf.TreePanel, gui::PanelEdge::kLowered);
  mf.TreeCaption->SetHeight(21);
  mf.TreeCaption->SetAlign(gui::Align::kTop);
  mf.TreeLabel = gui::NewLabel(*mf.TreeCaption, "Databases and folders:");
  mf.TreeLabel->SetPosition(3, 3);
  mf.TreeLabel->SetAutoSize(true);
  mf.Tree = gui::NewTreeView(*mf.TreePanel);
  mf.Tree->SetAlign(gui::Align::kClient);
  mf.Tree->SetHelpContext(401);
  mf.Tree->SetLabelEditing(true);
}

void BuildRightSide(TMainForm& mf) {
  mf.ListPanel = gui::NewPanel(*mf.Form);
  mf.ListPanel->SetAlign(gui::Align::kClient);
  mf.StartupFrame = gui::NewPanel(*mf.ListPanel, gui::PanelEdge::kLowered);
  mf.StartupFrame->SetBounds(14, 52, 335, 193);
  mf.StartupFrame->SetColor(gui::kColorWindow);
  mf.RecordList = gui::NewListView(*mf.ListPanel, gui::ListViewStyle::kReport, true, true);
  mf.RecordList->SetBounds(64, 4, 161, 45);
  mf.RecordList->SetHelpContext(470);
  mf.RecordList->SetColumnsMovable(true);
  mf.RecordList->Hide();
  mf.DescriptionPanel = gui::NewPanel(*mf.ListPanel);
  mf.DescriptionPanel->SetHeight(75);
  mf.DescriptionPanel->SetAlign(gui::Align::kBottom);
  mf.DescriptionPanel->Hide();
}

}  // namespace

TMainForm* NewMainForm(TApplet& applet) {
  auto owned = std::make_unique<TMainForm>();
  TMainForm& mf = *owned;
  BuildForm(mf, applet);
  BuildTimers(mf);
  mf.Toolbar = gui::NewToolBar(*mf.Form);
  mf.Toolbar->SetHeight(29);
  mf.Toolbar->SetAlign(gui::Align::kTop);
  BuildLeftSide(mf);
  BuildRightSide(mf);
  mf.MainTimer->SetEnabled(true);
  mf.WatchdogTimer->SetEnabled(true);
  applet.AdoptMainForm(std::move(owned));
  MainForm = &mf;
  if (Handlers().InitMainForm) {
    Handlers().InitMainForm(mf);
  }
  return &mf;
}

}  // namespace pelorin::shell
