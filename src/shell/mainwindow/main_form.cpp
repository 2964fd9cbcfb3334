#include "shell/mainwindow/main_form.h"

#include "gui/application/application.h"
#include "gui/application/timer.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/gradient_panel.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/controls/splitter.h"
#include "gui/controls/tool_bar.h"
#include "gui/controls/tree_view.h"
#include "gui/desktop/global_hot_keys.h"
#include "gui/desktop/tray_icon.h"
#include "gui/dialogs/file_dialog.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/menus_keys/menu.h"
#include "shell/mainwindow/applet.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_layout_tables.h"

namespace pelorin::shell {

namespace {

// The window MainForm() answers with; only NewMainForm and the form's destruction write it.
TMainForm* current_main_form = nullptr;

}  // namespace

TMainForm* MainForm() { return current_main_form; }

TMainForm::TMainForm() = default;

TMainForm::~TMainForm() {
  // The form's destruction handler still reads the fields; the form goes first.
  form_.reset();
}

gui::Menu* TMainForm::MenuOf(MenuId menu) const {
  switch (menu) {
    case MenuId::kMain:
      return MainMenu;
    case MenuId::kTree:
      return TreeMenu;
    case MenuId::kList:
      return ListMenu;
    case MenuId::kTray:
      return TrayMenu;
    case MenuId::kCopyField:
      return CopyFieldMenu;
    case MenuId::kToolbarMenu:
      return ToolbarMenu;
    case MenuId::kToolbar:
      break;
  }
  return nullptr;
}

namespace {

// Calls a handler of the table when it is there.
template <class Handler, class... Args>
void Call(const Handler& handler, Args&&... args) {
  if (handler) {
    handler(std::forward<Args>(args)...);
  }
}

const gui::FontSpec kLinkFont{{}, -13, true};

// Step 1: the form and the events of the application window and the form.
void BuildForm(TMainForm& mf, TApplet& applet) {
  mf.Form->SetHelpContext(400);
  mf.Form->SetFont(gui::FontSpec{{}, 14});
  mf.Form->SetClientSize(574, 362);
  mf.Form->SetMinSize(gui::Size{400, 350});
  TMainForm* self = &mf;
  applet.OnCloseQuery = [self](TApplet&, bool& allow) {
    Call(Handlers().CloseQuery, *self, allow);
  };
  applet.OnSessionEnd = [self](TApplet&) { Call(Handlers().SessionEnd, *self); };
  applet.OnMinimize = [self](TApplet&) { Call(Handlers().Minimize, *self); };
  applet.OnRestore = [self](TApplet&) { Call(Handlers().Restore, *self); };
  gui::Form& form = *mf.Form;
  form.OnMessage = [self](gui::Message& m) {
    return Handlers().MainFormMessage && Handlers().MainFormMessage(*self, m);
  };
  form.OnCloseQuery = [self](gui::Form&, bool& allow) {
    Call(Handlers().CloseQuery, *self, allow);
  };
  form.OnShow = [self](gui::Control&) { Call(Handlers().FormShown, *self); };
  // One top-level window stands for both: its minimise and restore are the application's.
  form.OnWindowStateChange = [&applet](gui::Form&, gui::WindowState state) {
    if (state == gui::WindowState::kMinimized) {
      applet.SetMinimized(true);
      Call(applet.OnMinimize, applet);
    } else if (applet.Minimized()) {
      applet.SetMinimized(false);
      Call(applet.OnRestore, applet);
    }
  };
  form.OnDestroy = [self](gui::Form&) {
    Call(Handlers().SaveMainFormLayout, *self);
    if (current_main_form == self) current_main_form = nullptr;
    // The functions bound to the window must not outlive it.
    self->Workspace() = TMainFormWorkspace{};
    // The loop ends when the application window goes.
    if (Applet() != nullptr && Applet()->Running() && gui::Application::Current() != nullptr) {
      gui::Application::Current()->Terminate();
    }
  };
}

gui::Menu* BuildMenu(TMainForm& mf, MenuId id) {
  gui::Menu* menu = id == MenuId::kMain ? gui::Menu::NewMenuBar(*mf.Form, MenuTemplate(id))
                                        : gui::Menu::NewPopup(*mf.Form, MenuTemplate(id));
  TMainForm* self = &mf;
  for (const OwnHandlerItem& item : OwnHandlerItems()) {
    if (item.menu == id) {
      const Command command = item.command;
      menu->SetItemHandler(item.index,
                           [self, command](gui::Menu&, int) { RunCommand(*self, command); });
    }
  }
  menu->SetDefaultItem(DefaultItemOf(id));
  return menu;
}

// Steps 3 and 4: the tray icon, the image lists, the backup dialog, the timers, action lists.
void BuildComponents(TMainForm& mf) {
  TMainForm* self = &mf;
  mf.TrayIcon = gui::NewTrayIcon(*mf.Form);
  mf.TrayIcon->OnMouse = [self](gui::TrayIcon&, gui::MouseButton button, bool double_click) {
    Call(Handlers().TrayMouse, *self, gui::MouseEvent{button, {}, {}}, double_click);
  };
  mf.ToolbarImages32 = gui::NewImageList(*mf.Form, 32, 32);
  mf.BackupDialog = gui::NewFileDialog(*mf.Form);
  mf.BackupDialog->filter = "Backup files (*.zqb)|*.zqb|All files (*.*)|*.*";
  mf.BackupDialog->default_extension = "zqb";
  mf.BackupDialog->options.hide_read_only = true;
  mf.BackupDialog->options.overwrite_prompt = true;
  mf.BackupDialog->options.path_must_exist = true;
  mf.ToolbarImages24 = gui::NewImageList(*mf.Form, 24, 24);
  mf.ToolbarImages16 = gui::NewImageList(*mf.Form, 16, 16);
  mf.ScrollTimer = gui::NewTimer(*mf.Form, 100);
  mf.ScrollTimer->OnTimer = [self](gui::Timer&) { Call(Handlers().AutoScrollTick, *self); };
  mf.MainTimer = gui::NewTimer(*mf.Form, 500);
  mf.MainTimer->OnTimer = [self](gui::Timer&) { Call(Handlers().MainTimerTick, *self); };
  mf.ToolbarImages16Disabled = gui::NewImageList(*mf.Form, 16, 16);
  mf.CopyFieldActions = gui::NewActionList(*mf.Form);
  mf.WatchdogTimer = gui::NewTimer(*mf.Form, 60000);
  mf.WatchdogTimer->OnTimer = [self](gui::Timer&) { Call(Handlers().HookWatchdogTick, *self); };
  mf.ToolbarImages24Disabled = gui::NewImageList(*mf.Form, 24, 24);
  mf.ToolbarImages32Disabled = gui::NewImageList(*mf.Form, 32, 32);
  mf.AttachmentActions = gui::NewActionList(*mf.Form);
  mf.Actions = gui::NewActionList(*mf.Form);
}

// Steps 5 to 7: the popup menus.
void BuildPopupMenus(TMainForm& mf) {
  TMainForm* self = &mf;
  mf.TreeMenu = BuildMenu(mf, MenuId::kTree);
  mf.TreeMenu->OnBeforePopup = [self](gui::Menu&) {
    self->Tree->SetFocus();
    Call(Handlers().UpdateActions, *self);
  };
  mf.ToolbarMenu = BuildMenu(mf, MenuId::kToolbarMenu);
  mf.TrayMenu = BuildMenu(mf, MenuId::kTray);
  for (int i = 0; i <= 2; ++i) {
    mf.TrayMenu->SetItemVisible(i, false);
  }
  mf.TrayIcon->SetMenu(mf.TrayMenu);
  mf.ListMenu = BuildMenu(mf, MenuId::kList);
  mf.ListMenu->OnBeforePopup = [self](gui::Menu&) {
    self->RecordList->SetFocus();
    Call(Handlers().UpdateActions, *self);
  };
  mf.CopyFieldMenu = BuildMenu(mf, MenuId::kCopyField);
}

// Step 8: the toolbar, its buttons from the table.
void BuildToolbar(TMainForm& mf) {
  TMainForm* self = &mf;
  mf.Toolbar = gui::NewToolBar(*mf.Form);
  mf.Toolbar->SetHeight(29);
  mf.Toolbar->SetAlign(gui::Align::kTop);
  int image = 0;
  for (const ToolbarButtonSpec& button : ToolbarTable()) {
    if (button.slot == ToolbarSlot::kSeparator) {
      mf.Toolbar->AddSeparator();
    } else {
      mf.Toolbar->AddButton("", image++, "", button.slot == ToolbarSlot::kCopyFieldButton);
    }
  }
  mf.Toolbar->SetButtonEnabled(kCopyFieldButton, false);
  mf.Toolbar->OnButtonClick = [self](gui::ToolBar&, int index) {
    if (index == kCopyFieldButton) RunCommand(*self, Command::kCopyButton);
  };
  mf.Toolbar->OnDropDown = [self](gui::ToolBar&, int index) {
    if (index == kCopyFieldButton) Call(Handlers().CopyFieldDropDown, *self);
  };
  mf.ToolbarMenu->AttachAsContextMenu(*mf.Toolbar);
}

// Step 9: the left side.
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
  mf.Tree->SetColor(gui::kColorWindow);
  mf.Tree->SetLabelEditing(true);
  mf.TreeMenu->AttachAsContextMenu(*mf.Tree);
  mf.TreeSplitter = gui::NewSplitter(*mf.Form, gui::Align::kLeft, 3);
  mf.TreeSplitter->SetMinSizes(50, 250);
}

gui::Label* NewLink(gui::Control& parent, int left, int top, int width, int height) {
  gui::Label* link = gui::NewLabel(parent, "");
  link->SetBounds(left, top, width, height);
  link->SetFont(kLinkFont);
  link->SetTextColor(gui::kColorHighlight);
  link->SetHandCursor(true);
  return link;
}

// Step 10: the right side.
void BuildRightSide(TMainForm& mf) {
  mf.ListPanel = gui::NewPanel(*mf.Form);
  mf.ListPanel->SetAlign(gui::Align::kClient);
  mf.StartupFrame = gui::NewPanel(*mf.ListPanel, gui::PanelEdge::kLowered);
  mf.StartupFrame->SetBounds(kStartupFrameLeft, kStartupFrameTop, 335, 193);
  mf.StartupFrame->SetName("StartupFrame");
  mf.StartupFrame->SetColor(gui::kColorWindow);
  mf.StartupPanel = gui::NewGradientPanel(*mf.StartupFrame, gui::kColorBtnFace, gui::kColorWindow);
  mf.StartupPanel->SetAlign(gui::Align::kClient);
  gui::Control& panel = *mf.StartupPanel;
  mf.StartupTitle = gui::NewLabel(panel, "");
  mf.StartupTitle->SetBounds(28, 28, 181, 24);
  mf.StartupTitle->SetFont(gui::FontSpec{{}, -19, true});
  mf.StartupLink1 = NewLink(panel, 48, 68, 121, 17);
  mf.StartupLink2 = NewLink(panel, 48, 92, 124, 17);
  mf.StartupLink3 = NewLink(panel, 48, 116, 124, 17);
  for (gui::Label* link : {mf.StartupLink1, mf.StartupLink2, mf.StartupLink3}) {
    link->Hide();
  }
  mf.LogoBox = gui::NewPaintBox(panel);
  mf.LogoBox->SetBounds(228, 8, 97, 87);
  mf.StartupText = gui::NewWordWrapLabel(panel, "");
  mf.StartupText->SetBounds(12, 172, 200, 15);
  mf.StartupText->SetTextColor(gui::kColorBtnShadow);
  mf.AdvertText = gui::NewWordWrapLabel(panel, "");
  mf.AdvertText->SetBounds(36, 136, 209, 15);
  mf.AdvertText->SetTransparent(true);
  mf.AdvertLink = NewLink(panel, 36, 152, 10, 17);
  mf.AdvertLink->SetText("Learn more about Serevo...");
  mf.AdvertLink->SetAutoSize(true);
  mf.InfoIconBox = gui::NewPaintBox(panel);
  mf.InfoIconBox->SetBounds(12, 135, 16, 16);

  mf.RecordList = gui::NewListView(*mf.ListPanel, gui::ListViewStyle::kReport, true, true);
  mf.RecordList->SetBounds(64, 4, 161, 45);
  // The list fills what the description panel leaves of its panel.
  mf.RecordList->SetAlign(gui::Align::kClient);
  mf.RecordList->SetHelpContext(470);
  mf.RecordList->SetColor(gui::kColorWindow);
  mf.RecordList->SetColumnsMovable(true);
  mf.RecordList->Hide();
  mf.ListMenu->AttachAsContextMenu(*mf.RecordList);

  mf.DescriptionPanel = gui::NewPanel(*mf.ListPanel);
  mf.DescriptionPanel->SetHeight(75);
  mf.DescriptionPanel->SetAlign(gui::Align::kBottom);
  mf.DescriptionPanel->Hide();
  mf.DescriptionCaption = gui::NewPanel(*mf.DescriptionPanel, gui::PanelEdge::kLowered);
  mf.DescriptionCaption->SetHeight(17);
  mf.DescriptionCaption->SetAlign(gui::Align::kTop);
  // The close button stands at the right of the caption strip, the label fills the rest.
  mf.DescriptionCloseButton = gui::NewButton(*mf.DescriptionCaption, "\u00D7");
  mf.DescriptionCloseButton->SetFont(gui::FontSpec{{}, 10, true});
  mf.DescriptionCloseButton->SetWidth(15);
  mf.DescriptionCloseButton->SetAlign(gui::Align::kRight);
  mf.DescriptionCloseButton->SetTabStop(false);
  mf.DescriptionLabel = gui::NewLabel(*mf.DescriptionCaption, "Description:");
  mf.DescriptionLabel->SetAlign(gui::Align::kClient);
  mf.DescriptionLabel->SetVerticalCenter(true);
  mf.DescriptionText = gui::NewMemo(*mf.DescriptionPanel);
  mf.DescriptionText->SetAlign(gui::Align::kClient);
  mf.DescriptionText->SetReadOnly(true);
  mf.DescriptionText->SetWordWrap(true);
  mf.DescriptionText->SetScrollBars(false, true);
  mf.DescriptionText->SetWantReturn(true);
  mf.DescriptionText->SetColor(gui::kColorWindow);
  mf.DescriptionSplitter = gui::NewSplitter(*mf.ListPanel, gui::Align::kBottom, 3);
  mf.DescriptionSplitter->Hide();
}

// Step 11: the control events, each to its entry of the handler table.
void WireControlEvents(TMainForm& mf) {
  TMainForm* self = &mf;
  gui::TreeView& tree = *mf.Tree;
  tree.OnMouseDown = [self](gui::Control&, const gui::MouseEvent& e) {
    Call(Handlers().TreeMouseDown, *self, e);
  };
  tree.OnMouseUp = [self](gui::Control&, const gui::MouseEvent& e) {
    Call(Handlers().TreeMouseUp, *self, e);
  };
  tree.OnKeyDown = [self](gui::Control&, int& key, gui::ShiftState shift) {
    Call(Handlers().TreeKeyDown, *self, key, shift);
  };
  tree.OnSelectionChange = [self](gui::TreeView&) { Call(Handlers().TreeSelectionChange, *self); };
  tree.OnBeginLabelEdit = [self](gui::TreeView&, gui::TreeNode& node, bool& allow) {
    Call(Handlers().TreeBeginLabelEdit, *self, node, allow);
  };
  tree.OnEndLabelEdit = [self](gui::TreeView&, gui::TreeNode& node, std::string& text,
                               bool& accept) {
    Call(Handlers().TreeEndLabelEdit, *self, node, text, accept);
  };
  tree.OnExpanding = [self](gui::TreeView&, gui::TreeNode& node, bool& allow) {
    Call(Handlers().TreeExpanding, *self, node, allow);
  };

  gui::ListView& list = *mf.RecordList;
  list.OnClick = [self](gui::Control&) { Call(Handlers().RecordListClick, *self); };
  list.OnDoubleClick = [self](gui::Control&) { Call(Handlers().RecordListDoubleClick, *self); };
  list.OnMouseDown = [self](gui::Control&, const gui::MouseEvent& e) {
    Call(Handlers().RecordListMouseDown, *self, e);
  };
  list.OnMouseUp = [self](gui::Control&, const gui::MouseEvent& e) {
    Call(Handlers().RecordListMouseUp, *self, e);
  };
  list.OnKeyDown = [self](gui::Control&, int& key, gui::ShiftState shift) {
    Call(Handlers().RecordListKeyDown, *self, key, shift);
  };
  list.OnMessage = [self](gui::Message& m) {
    return Handlers().RecordListHeaderMessage && Handlers().RecordListHeaderMessage(*self, m);
  };
  list.OnGetText = [self](gui::ListView&, int row, int column) {
    return Handlers().GetListItemText ? Handlers().GetListItemText(*self, row, column)
                                      : std::string();
  };
  list.OnGetImage = [self](gui::ListView&, int row) {
    return Handlers().GetListItemImage ? Handlers().GetListItemImage(*self, row) : -1;
  };
  list.OnColumnClick = [self](gui::ListView&, int column) {
    Call(Handlers().SortByColumn, *self, column);
  };
  list.OnSelectionChange = [self](gui::ListView&) {
    Call(Handlers().RecordListSelectionChange, *self);
  };
  list.OnRowColors = [self](gui::ListView&, int row, gui::Color& text, gui::Color& background) {
    Call(Handlers().RowColors, *self, row, text, background);
  };

  gui::Label* links[] = {mf.StartupLink1, mf.StartupLink2, mf.StartupLink3, mf.AdvertLink};
  for (int i = 0; i < 4; ++i) {
    gui::Label& link = *links[i];
    link.OnClick = [self, i](gui::Control&) { Call(Handlers().StartupLinkClick, *self, i); };
    link.OnMouseEnter = [self, i](gui::Control&) {
      Call(Handlers().StartupLinkHover, *self, i, true);
    };
    link.OnMouseLeave = [self, i](gui::Control&) {
      Call(Handlers().StartupLinkHover, *self, i, false);
    };
  }
  mf.LogoBox->OnPaint = [self](gui::PaintBox&, gui::Canvas& canvas) {
    Call(Handlers().PaintLogo, *self, canvas);
  };
  mf.InfoIconBox->OnPaint = [self](gui::PaintBox&, gui::Canvas& canvas) {
    Call(Handlers().PaintInfoIcon, *self, canvas);
  };
  mf.StartupPanel->OnResize = [self](gui::Control&) { Call(Handlers().StartupPanelResize, *self); };
  // The start-up panel fits the right side at every size of it.
  mf.ListPanel->OnResize = [self](gui::Control&) { Call(Handlers().StartupPanelResize, *self); };
  mf.DescriptionCloseButton->OnClick = [self](gui::Control&) {
    RunCommand(*self, Command::kDescriptionClose);
  };
}

// Step 13: the actions from the table, each with its places, shortcut and visibility.
void BuildActions(TMainForm& mf) {
  TMainForm* self = &mf;
  int made = 0;
  for (const ActionSpec& spec : ActionTable()) {
    gui::ActionList* list = spec.list == ActionListId::kCopyField    ? mf.CopyFieldActions
                            : spec.list == ActionListId::kAttachment ? mf.AttachmentActions
                                                                     : mf.Actions;
    for (int i = 0; i < spec.count; ++i) {
      gui::Action* action = list->Add();
      action->SetCaption(spec.caption);
      action->SetHint(spec.hint);
      action->SetShortcut(gui::ParseShortcut(spec.shortcut));
      switch (spec.numbered) {
        case NumberedActions::kCopyField:
          mf.actCopyField[static_cast<size_t>(i)] = action;
          action->OnExecute = [self, i](gui::Action&) { Call(Handlers().CopyField, *self, i); };
          break;
        case NumberedActions::kExtractFile:
          mf.actExtractFileN[static_cast<size_t>(i)] = action;
          action->OnExecute = [self, i](gui::Action&) { Call(Handlers().ExtractFile, *self, i); };
          break;
        case NumberedActions::kNone:
          mf.*spec.field = action;
          if (spec.command != Command::kCount) {
            const Command command = spec.command;
            action->OnExecute = [self, command](gui::Action&) { RunCommand(*self, command); };
          }
          break;
      }
      for (const ActionPlace& place : spec.places) {
        if (place.menu == MenuId::kToolbar) {
          action->LinkButton(*mf.Toolbar, place.index + i);
        } else {
          mf.MenuOf(place.menu)->LinkAction(place.index + i, action);
        }
      }
      if (spec.hidden) {
        action->SetVisible(false);
      }
      if (++made == 9) {
        // The watchdog runs from here on.
        mf.WatchdogTimer->SetEnabled(true);
      }
    }
  }
}

}  // namespace

TMainForm* NewMainForm(TApplet& applet) {
  auto owned = std::make_unique<TMainForm>();
  TMainForm& mf = *owned;
  mf.form_ = gui::NewForm(nullptr, " ");
  mf.Form = mf.form_.get();
  BuildForm(mf, applet);
  mf.MainMenu = BuildMenu(mf, MenuId::kMain);
  BuildComponents(mf);
  BuildPopupMenus(mf);
  BuildToolbar(mf);
  BuildLeftSide(mf);
  BuildRightSide(mf);
  WireControlEvents(mf);
  mf.BackupDialog->owner = mf.Form;
  mf.MainTimer->SetEnabled(true);
  BuildActions(mf);
  TMainForm* self = &mf;
  mf.ListPanel->OnMessage = [self](gui::Message& m) {
    return Handlers().RecordListMessage && Handlers().RecordListMessage(*self, m);
  };
  applet.SetMinimizeToMainWindow(true);
  applet.AdoptMainForm(std::move(owned));
  current_main_form = &mf;
  Call(Handlers().InitMainForm, mf);
  return &mf;
}

}  // namespace pelorin::shell
