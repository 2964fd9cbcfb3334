/*
 * Builds the main window in fixed steps and ties its events to the handler table. NewMainForm
 * makes the form, then menus, components, toolbar, both sides, events and actions, each step using
 * controls that earlier ones stored in Ui(). Events go through Call or RunCommand, so the window
 * itself holds almost no behaviour. The application object takes ownership at the end, and only
 * then does MainForm() answer with the window. Destroying the form saves the layout, clears that
 * answer and the bound functions, and ends a running loop.
 */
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

// Answers with what the build has stored so far, so a menu has to be built before BuildActions
// links actions into it.
gui::Menu* TMainForm::MenuOf(MenuId menu) const {
  switch (menu) {
    case MenuId::kMain:
      return ui_.MainMenu;
    case MenuId::kTree:
      return ui_.TreeMenu;
    case MenuId::kList:
      return ui_.ListMenu;
    case MenuId::kTray:
      return ui_.TrayMenu;
    case MenuId::kCopyField:
      return ui_.CopyFieldMenu;
    case MenuId::kToolbarMenu:
      return ui_.ToolbarMenu;
    case MenuId::kToolbar:
      // The toolbar has buttons instead of menu items; BuildActions links those places directly
      // and does not ask here.
      break;
  }
  return nullptr;
}

namespace {

// Calls a handler of the table when it is there.
template <class Handler, class... Args>
void Call(const Handler& handler, Args&&... args) {
  // Calling an empty std::function would throw, so an entry that is not set simply makes the event
  // do nothing. Output arguments such as `allow` then keep the value the caller gave them.
  if (handler) {
    handler(std::forward<Args>(args)...);
  }
}

const gui::FontSpec kLinkFont{{}, -13, true};

// Step 1: the form and the events of the application window and the form.
void BuildForm(TMainForm& mf, TApplet& applet) {
  mf.Ui().Form->SetHelpContext(400);
  mf.Ui().Form->SetFont(gui::FontSpec{{}, 14});
  mf.Ui().Form->SetClientSize(574, 362);
  mf.Ui().Form->SetMinSize(gui::Size{400, 350});
  // The handlers below keep this pointer. It stays good when ownership moves to the application
  // object, because the window is on the heap and only the unique_ptr moves.
  TMainForm* self = &mf;
  // The application's close query and the form's own one further down lead to the same handler, so
  // closing is decided in one place whichever of them is asked.
  applet.OnCloseQuery = [self](TApplet&, bool& allow) {
    Call(Handlers().CloseQuery, *self, allow);
  };
  applet.OnSessionEnd = [self](TApplet&) { Call(Handlers().SessionEnd, *self); };
  applet.OnMinimize = [self](TApplet&) { Call(Handlers().Minimize, *self); };
  applet.OnRestore = [self](TApplet&) { Call(Handlers().Restore, *self); };
  gui::Form& form = *mf.Ui().Form;
  // Without a handler the answer is false and the message is left untouched. The entry is tested
  // at each message, not once at wiring time.
  form.OnMessage = [self](gui::Message& m) {
    return Handlers().MainFormMessage && Handlers().MainFormMessage(*self, m);
  };
  form.OnCloseQuery = [self](gui::Form&, bool& allow) {
    Call(Handlers().CloseQuery, *self, allow);
  };
  form.OnShow = [self](gui::Control&) { Call(Handlers().FormShown, *self); };
  // One top-level window stands for both: its minimise and restore are the application's.
  form.OnWindowStateChange = [&applet](gui::Form&, gui::WindowState state) {
    // Only changes into and out of the minimised state are passed on. Going from normal to
    // maximised finds Minimized() false and calls nothing, while minimised to maximised counts as
    // a restore.
    if (state == gui::WindowState::kMinimized) {
      // The flag changes before the event is raised, so a handler that asks Minimized() already
      // gets the new state; restoring keeps the same order.
      applet.SetMinimized(true);
      Call(applet.OnMinimize, applet);
    } else if (applet.Minimized()) {
      applet.SetMinimized(false);
      Call(applet.OnRestore, applet);
    }
  };
  form.OnDestroy = [self](gui::Form&) {
    // Saving the layout comes first, while MainForm() still answers with this window and the
    // workspace functions are still bound.
    Call(Handlers().SaveMainFormLayout, *self);
    // The comparison keeps the destruction of one window from clearing the answer when another
    // window has already taken its place.
    if (current_main_form == self) current_main_form = nullptr;
    // The functions bound to the window must not outlive it.
    self->Workspace() = TMainFormWorkspace{};
    // The loop ends when the application window goes.
    if (Applet() != nullptr && Applet()->Running() && gui::Application::Current() != nullptr) {
      // Running() matters here: the application object's destructor also destroys the form while
      // Applet() may still be set, and then there may be no loop left to end.
      gui::Application::Current()->Terminate();
    }
  };
}

// Makes one menu from its template and gives a handler to the items that run a command directly.
// Items that belong to actions are linked later by BuildActions, by index, so the templates, the
// own-handler table and the action table must agree on positions.
gui::Menu* BuildMenu(TMainForm& mf, MenuId id) {
  gui::Menu* menu = id == MenuId::kMain ? gui::Menu::NewMenuBar(*mf.Ui().Form, MenuTemplate(id))
                                        : gui::Menu::NewPopup(*mf.Ui().Form, MenuTemplate(id));
  TMainForm* self = &mf;
  for (const OwnHandlerItem& item : OwnHandlerItems()) {
    if (item.menu == id) {
      // Copied to a local so that the handler holds the command itself and not a reference to the
      // table entry.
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
  // Everything here is owned by the form. The main timer is switched on in NewMainForm and the
  // watchdog in BuildActions, after the controls their handlers may need exist; the build makes no
  // such call for the scroll timer.
  TMainForm* self = &mf;
  mf.Ui().TrayIcon = gui::NewTrayIcon(*mf.Ui().Form);
  mf.Ui().TrayIcon->OnMouse = [self](gui::TrayIcon&, gui::MouseButton button, bool double_click) {
    // Only the button and the double-click flag are passed on; the other fields of the mouse event
    // are left at their defaults, so the handler cannot take a position from it.
    Call(Handlers().TrayMouse, *self, gui::MouseEvent{button, {}, {}}, double_click);
  };
  mf.Ui().ToolbarImages32 = gui::NewImageList(*mf.Ui().Form, 32, 32);
  mf.Ui().BackupDialog = gui::NewFileDialog(*mf.Ui().Form);
  // Shown text and pattern alternate, separated by bars; the first pair matches the default
  // extension set below.
  mf.Ui().BackupDialog->filter = "Backup files (*.zqb)|*.zqb|All files (*.*)|*.*";
  mf.Ui().BackupDialog->default_extension = "zqb";
  mf.Ui().BackupDialog->options.hide_read_only = true;
  mf.Ui().BackupDialog->options.overwrite_prompt = true;
  mf.Ui().BackupDialog->options.path_must_exist = true;
  mf.Ui().ToolbarImages24 = gui::NewImageList(*mf.Ui().Form, 24, 24);
  mf.Ui().ToolbarImages16 = gui::NewImageList(*mf.Ui().Form, 16, 16);
  mf.Ui().ScrollTimer = gui::NewTimer(*mf.Ui().Form, 100);
  mf.Ui().ScrollTimer->OnTimer = [self](gui::Timer&) { Call(Handlers().AutoScrollTick, *self); };
  mf.Ui().MainTimer = gui::NewTimer(*mf.Ui().Form, 500);
  mf.Ui().MainTimer->OnTimer = [self](gui::Timer&) { Call(Handlers().MainTimerTick, *self); };
  mf.Ui().ToolbarImages16Disabled = gui::NewImageList(*mf.Ui().Form, 16, 16);
  mf.Ui().CopyFieldActions = gui::NewActionList(*mf.Ui().Form);
  mf.Ui().WatchdogTimer = gui::NewTimer(*mf.Ui().Form, 60000);
  mf.Ui().WatchdogTimer->OnTimer = [self](gui::Timer&) {
    Call(Handlers().HookWatchdogTick, *self);
  };
  mf.Ui().ToolbarImages24Disabled = gui::NewImageList(*mf.Ui().Form, 24, 24);
  mf.Ui().ToolbarImages32Disabled = gui::NewImageList(*mf.Ui().Form, 32, 32);
  mf.Ui().AttachmentActions = gui::NewActionList(*mf.Ui().Form);
  mf.Ui().Actions = gui::NewActionList(*mf.Ui().Form);
}

// Steps 5 to 7: the popup menus.
void BuildPopupMenus(TMainForm& mf) {
  TMainForm* self = &mf;
  mf.Ui().TreeMenu = BuildMenu(mf, MenuId::kTree);
  // Tree is still nullptr at this point. The function reads it through `self` when the menu opens,
  // by which time BuildLeftSide has made it; capturing the pointer now would keep the nullptr. The
  // record list's menu below relies on the same delay.
  mf.Ui().TreeMenu->OnBeforePopup = [self](gui::Menu&) {
    // The focus moves first, so an UpdateActions handler that looks at the focused control finds
    // the tree and sets the actions for it, even if the click came while the list had the focus.
    self->Ui().Tree->SetFocus();
    Call(Handlers().UpdateActions, *self);
  };
  mf.Ui().ToolbarMenu = BuildMenu(mf, MenuId::kToolbarMenu);
  mf.Ui().TrayMenu = BuildMenu(mf, MenuId::kTray);
  // The first three tray items, 0 to 2, start hidden.
  for (int i = 0; i <= 2; ++i) {
    mf.Ui().TrayMenu->SetItemVisible(i, false);
  }
  // Needs both the icon from BuildComponents and the tray menu just made.
  mf.Ui().TrayIcon->SetMenu(mf.Ui().TrayMenu);
  mf.Ui().ListMenu = BuildMenu(mf, MenuId::kList);
  mf.Ui().ListMenu->OnBeforePopup = [self](gui::Menu&) {
    self->Ui().RecordList->SetFocus();
    Call(Handlers().UpdateActions, *self);
  };
  mf.Ui().CopyFieldMenu = BuildMenu(mf, MenuId::kCopyField);
}

// Step 8: the toolbar, its buttons from the table.
void BuildToolbar(TMainForm& mf) {
  TMainForm* self = &mf;
  mf.Ui().Toolbar = gui::NewToolBar(*mf.Ui().Form);
  mf.Ui().Toolbar->SetHeight(29);
  mf.Ui().Toolbar->SetAlign(gui::Align::kTop);
  // Counts real buttons only, since separators take no picture: button, separator, button get
  // images 0 and 1. A new button in the middle of the table therefore moves the image number of
  // every button after it, and the image lists must follow that order.
  int image = 0;
  for (const ToolbarButtonSpec& button : ToolbarTable()) {
    if (button.slot == ToolbarSlot::kSeparator) {
      mf.Ui().Toolbar->AddSeparator();
    } else {
      // The last argument is true just for the copy-field slot, the one button whose drop-down is
      // handled below.
      mf.Ui().Toolbar->AddButton("", image++, "", button.slot == ToolbarSlot::kCopyFieldButton);
    }
  }
  mf.Ui().Toolbar->SetButtonEnabled(kCopyFieldButton, false);
  // Only the copy-field button is answered here. The others get their behaviour from the actions
  // that BuildActions links to them, so the toolbar must exist before that step.
  mf.Ui().Toolbar->OnButtonClick = [self](gui::ToolBar&, int index) {
    if (index == kCopyFieldButton) RunCommand(*self, Command::kCopyButton);
  };
  mf.Ui().Toolbar->OnDropDown = [self](gui::ToolBar&, int index) {
    if (index == kCopyFieldButton) Call(Handlers().CopyFieldDropDown, *self);
  };
  // The menu comes from BuildPopupMenus, which is why that step runs before this one. The tree and
  // the record list depend on it in the same way.
  mf.Ui().ToolbarMenu->AttachAsContextMenu(*mf.Ui().Toolbar);
}

// Step 9: the left side.
void BuildLeftSide(TMainForm& mf) {
  // The form holds the panel, and the panel holds the caption strip and the tree. The strip is
  // aligned to the top and the tree takes the rest, so both follow the panel when the splitter
  // changes its width.
  mf.Ui().TreePanel = gui::NewPanel(*mf.Ui().Form);
  mf.Ui().TreePanel->SetWidth(167);
  mf.Ui().TreePanel->SetAlign(gui::Align::kLeft);
  mf.Ui().TreeCaption = gui::NewPanel(*mf.Ui().TreePanel, gui::PanelEdge::kLowered);
  mf.Ui().TreeCaption->SetHeight(21);
  mf.Ui().TreeCaption->SetAlign(gui::Align::kTop);
  mf.Ui().TreeLabel = gui::NewLabel(*mf.Ui().TreeCaption, "Databases and folders:");
  mf.Ui().TreeLabel->SetPosition(3, 3);
  mf.Ui().TreeLabel->SetAutoSize(true);
  mf.Ui().Tree = gui::NewTreeView(*mf.Ui().TreePanel);
  mf.Ui().Tree->SetAlign(gui::Align::kClient);
  mf.Ui().Tree->SetHelpContext(401);
  mf.Ui().Tree->SetColor(gui::kColorWindow);
  mf.Ui().Tree->SetLabelEditing(true);
  mf.Ui().TreeMenu->AttachAsContextMenu(*mf.Ui().Tree);
  // A child of the form, like the panel it resizes, and aligned to the same edge; made after the
  // panel so that it comes next to it in the alignment order.
  mf.Ui().TreeSplitter = gui::NewSplitter(*mf.Ui().Form, gui::Align::kLeft, 3);
  mf.Ui().TreeSplitter->SetMinSizes(50, 250);
}

// Makes a label that looks like a link but does nothing yet; WireControlEvents adds the click and
// hover handlers. The text starts empty and is left to the caller or to later code.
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
  // Start-up frame, record list and description panel share this panel. At first only the frame is
  // visible: the list, the description panel and its splitter are hidden below, so whoever
  // switches the view has to show and hide them together.
  mf.Ui().ListPanel = gui::NewPanel(*mf.Ui().Form);
  mf.Ui().ListPanel->SetAlign(gui::Align::kClient);
  mf.Ui().StartupFrame = gui::NewPanel(*mf.Ui().ListPanel, gui::PanelEdge::kLowered);
  mf.Ui().StartupFrame->SetBounds(kStartupFrameLeft, kStartupFrameTop, 335, 193);
  mf.Ui().StartupFrame->SetName("StartupFrame");
  mf.Ui().StartupFrame->SetColor(gui::kColorWindow);
  mf.Ui().StartupPanel =
      gui::NewGradientPanel(*mf.Ui().StartupFrame, gui::kColorBtnFace, gui::kColorWindow);
  mf.Ui().StartupPanel->SetAlign(gui::Align::kClient);
  // The labels, links and paint boxes that follow are children of the gradient panel, not of the
  // frame, so they are drawn on its background and move with it.
  gui::Control& panel = *mf.Ui().StartupPanel;
  mf.Ui().StartupTitle = gui::NewLabel(panel, "");
  mf.Ui().StartupTitle->SetBounds(28, 28, 181, 24);
  mf.Ui().StartupTitle->SetFont(gui::FontSpec{{}, -19, true});
  mf.Ui().StartupLink1 = NewLink(panel, 48, 68, 121, 17);
  mf.Ui().StartupLink2 = NewLink(panel, 48, 92, 124, 17);
  mf.Ui().StartupLink3 = NewLink(panel, 48, 116, 124, 17);
  // The three links start hidden and without text; the advert link below is not in this group and
  // stays visible.
  for (gui::Label* link : {mf.Ui().StartupLink1, mf.Ui().StartupLink2, mf.Ui().StartupLink3}) {
    link->Hide();
  }
  mf.Ui().LogoBox = gui::NewPaintBox(panel);
  mf.Ui().LogoBox->SetBounds(228, 8, 97, 87);
  mf.Ui().StartupText = gui::NewWordWrapLabel(panel, "");
  mf.Ui().StartupText->SetBounds(12, 172, 200, 15);
  mf.Ui().StartupText->SetTextColor(gui::kColorBtnShadow);
  mf.Ui().AdvertText = gui::NewWordWrapLabel(panel, "");
  mf.Ui().AdvertText->SetBounds(36, 136, 209, 15);
  mf.Ui().AdvertText->SetTransparent(true);
  mf.Ui().AdvertLink = NewLink(panel, 36, 152, 10, 17);
  mf.Ui().AdvertLink->SetText("Learn more about Serevo...");
  // The width of 10 given above is just a starting value; auto-sizing fits the label to its text.
  mf.Ui().AdvertLink->SetAutoSize(true);
  mf.Ui().InfoIconBox = gui::NewPaintBox(panel);
  mf.Ui().InfoIconBox->SetBounds(12, 135, 16, 16);

  mf.Ui().RecordList =
      gui::NewListView(*mf.Ui().ListPanel, gui::ListViewStyle::kReport, true, true);
  // These bounds are provisional, because the client alignment below replaces them.
  mf.Ui().RecordList->SetBounds(64, 4, 161, 45);
  // The list fills what the description panel leaves of its panel.
  mf.Ui().RecordList->SetAlign(gui::Align::kClient);
  mf.Ui().RecordList->SetHelpContext(470);
  mf.Ui().RecordList->SetColor(gui::kColorWindow);
  mf.Ui().RecordList->SetColumnsMovable(true);
  mf.Ui().RecordList->Hide();
  mf.Ui().ListMenu->AttachAsContextMenu(*mf.Ui().RecordList);

  mf.Ui().DescriptionPanel = gui::NewPanel(*mf.Ui().ListPanel);
  mf.Ui().DescriptionPanel->SetHeight(75);
  mf.Ui().DescriptionPanel->SetAlign(gui::Align::kBottom);
  // Hidden together with its splitter at the end of this function. Showing one without the other
  // would leave a splitter with nothing to resize, or a panel that cannot be resized.
  mf.Ui().DescriptionPanel->Hide();
  mf.Ui().DescriptionCaption = gui::NewPanel(*mf.Ui().DescriptionPanel, gui::PanelEdge::kLowered);
  mf.Ui().DescriptionCaption->SetHeight(17);
  mf.Ui().DescriptionCaption->SetAlign(gui::Align::kTop);
  // The close button stands at the right of the caption strip, the label fills the rest.
  mf.Ui().DescriptionCloseButton = gui::NewButton(*mf.Ui().DescriptionCaption, "\u00D7");
  mf.Ui().DescriptionCloseButton->SetFont(gui::FontSpec{{}, 10, true});
  mf.Ui().DescriptionCloseButton->SetWidth(15);
  mf.Ui().DescriptionCloseButton->SetAlign(gui::Align::kRight);
  mf.Ui().DescriptionCloseButton->SetTabStop(false);
  mf.Ui().DescriptionLabel = gui::NewLabel(*mf.Ui().DescriptionCaption, "Description:");
  mf.Ui().DescriptionLabel->SetAlign(gui::Align::kClient);
  mf.Ui().DescriptionLabel->SetVerticalCenter(true);
  mf.Ui().DescriptionText = gui::NewMemo(*mf.Ui().DescriptionPanel);
  mf.Ui().DescriptionText->SetAlign(gui::Align::kClient);
  mf.Ui().DescriptionText->SetReadOnly(true);
  mf.Ui().DescriptionText->SetWordWrap(true);
  mf.Ui().DescriptionText->SetScrollBars(false, true);
  mf.Ui().DescriptionText->SetWantReturn(true);
  mf.Ui().DescriptionText->SetColor(gui::kColorWindow);
  // Belongs to the list panel and has the same bottom alignment as the description panel, which is
  // made first, so it lies between that panel and the list.
  mf.Ui().DescriptionSplitter = gui::NewSplitter(*mf.Ui().ListPanel, gui::Align::kBottom, 3);
  mf.Ui().DescriptionSplitter->Hide();
}

// Step 11: the control events, each to its entry of the handler table.
void WireControlEvents(TMainForm& mf) {
  // Connects the controls to the handler table, which is consulted at each event and not copied
  // here. The functions belong to controls that the form owns, and the window destroys its form
  // before its other fields, so `self` is valid whenever one of them runs.
  TMainForm* self = &mf;
  gui::TreeView& tree = *mf.Ui().Tree;
  tree.OnMouseDown = [self](gui::Control&, const gui::MouseEvent& e) {
    Call(Handlers().TreeMouseDown, *self, e);
  };
  tree.OnMouseUp = [self](gui::Control&, const gui::MouseEvent& e) {
    Call(Handlers().TreeMouseUp, *self, e);
  };
  // The key is passed by reference through to the handler, so a change the handler makes to it
  // reaches the control. The allow, accept and text arguments of label editing work the same way.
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

  gui::ListView& list = *mf.Ui().RecordList;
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
  // Messages of the list itself go to the header handler; those of the panel around it go to
  // RecordListMessage, which NewMainForm connects last.
  list.OnMessage = [self](gui::Message& m) {
    return Handlers().RecordListHeaderMessage && Handlers().RecordListHeaderMessage(*self, m);
  };
  // The list asks for its cells through this function, so nothing is stored in it here. Without a
  // handler a cell is empty, and the image function below answers -1.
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

  // The position in this array is the number the handlers receive: 0 to 2 for the start-up links
  // and 3 for the advert link. Reordering it changes what a click does, and the loop bound must
  // match its length.
  gui::Label* links[] = {mf.Ui().StartupLink1, mf.Ui().StartupLink2, mf.Ui().StartupLink3,
                         mf.Ui().AdvertLink};
  for (int i = 0; i < 4; ++i) {
    gui::Label& link = *links[i];
    // The number is captured by value, as the loop variable is gone by the time of a click; the
    // last argument of the hover calls tells entering from leaving.
    link.OnClick = [self, i](gui::Control&) { Call(Handlers().StartupLinkClick, *self, i); };
    link.OnMouseEnter = [self, i](gui::Control&) {
      Call(Handlers().StartupLinkHover, *self, i, true);
    };
    link.OnMouseLeave = [self, i](gui::Control&) {
      Call(Handlers().StartupLinkHover, *self, i, false);
    };
  }
  mf.Ui().LogoBox->OnPaint = [self](gui::PaintBox&, gui::Canvas& canvas) {
    Call(Handlers().PaintLogo, *self, canvas);
  };
  mf.Ui().InfoIconBox->OnPaint = [self](gui::PaintBox&, gui::Canvas& canvas) {
    Call(Handlers().PaintInfoIcon, *self, canvas);
  };
  // Resizing either this panel or the list panel calls the same handler. A layout that resizes the
  // start-up panel therefore comes back here while it is still running, which StartupLayoutRunning
  // in the window's state is there to mark.
  mf.Ui().StartupPanel->OnResize = [self](gui::Control&) {
    Call(Handlers().StartupPanelResize, *self);
  };
  // The start-up panel fits the right side at every size of it.
  mf.Ui().ListPanel->OnResize = [self](gui::Control&) {
    Call(Handlers().StartupPanelResize, *self);
  };
  mf.Ui().DescriptionCloseButton->OnClick = [self](gui::Control&) {
    RunCommand(*self, Command::kDescriptionClose);
  };
}

// Step 13: the actions from the table, each with its places, shortcut and visibility.
void BuildActions(TMainForm& mf) {
  // Turns each table row into one or more actions, stores them in Ui() and links them to menu
  // items and toolbar buttons by position. Every menu and the toolbar must already exist, because
  // the links dereference them without a check.
  TMainForm* self = &mf;
  // Counts actions, not table rows, so a row with a count of 9 adds nine.
  int made = 0;
  for (const ActionSpec& spec : ActionTable()) {
    gui::ActionList* list = spec.list == ActionListId::kCopyField    ? mf.Ui().CopyFieldActions
                            : spec.list == ActionListId::kAttachment ? mf.Ui().AttachmentActions
                                                                     : mf.Ui().Actions;
    // A numbered row makes `count` actions with the same caption, hint and shortcut, told apart by
    // `i`. The count must fit the array it fills: 9 entries for field copying, 10 for file
    // extraction.
    for (int i = 0; i < spec.count; ++i) {
      gui::Action* action = list->Add();
      action->SetCaption(spec.caption);
      action->SetHint(spec.hint);
      action->SetShortcut(gui::ParseShortcut(spec.shortcut));
      switch (spec.numbered) {
        case NumberedActions::kCopyField:
          // The index is both the array slot and the number given to the handler, so
          // actCopyField[2] runs CopyField with 2, counted from zero.
          mf.Ui().actCopyField[static_cast<size_t>(i)] = action;
          action->OnExecute = [self, i](gui::Action&) { Call(Handlers().CopyField, *self, i); };
          break;
        case NumberedActions::kExtractFile:
          mf.Ui().actExtractFileN[static_cast<size_t>(i)] = action;
          action->OnExecute = [self, i](gui::Action&) { Call(Handlers().ExtractFile, *self, i); };
          break;
        case NumberedActions::kNone:
          // The table names the target as a pointer to a member of TMainFormUi, so a new action
          // needs a field there and a row in the table, but no code here.
          mf.Ui().*spec.field = action;
          // kCount stands for no command: such an action is made and linked, but its OnExecute is
          // left unset for other code to fill.
          if (spec.command != Command::kCount) {
            const Command command = spec.command;
            action->OnExecute = [self, command](gui::Action&) { RunCommand(*self, command); };
          }
          break;
      }
      // Numbered actions take consecutive positions from the row's index: with index 4, the third
      // action (`i` is 2) goes to position 6. The template must leave that many places free in a
      // row.
      for (const ActionPlace& place : spec.places) {
        if (place.menu == MenuId::kToolbar) {
          action->LinkButton(*mf.Ui().Toolbar, place.index + i);
        } else {
          mf.MenuOf(place.menu)->LinkAction(place.index + i, action);
        }
      }
      if (spec.hidden) {
        action->SetVisible(false);
      }
      // Counted over the whole table and true exactly once, at the ninth action. With fewer than
      // nine actions in the table the timer would not be started here.
      if (++made == 9) {
        // The watchdog runs from here on.
        mf.Ui().WatchdogTimer->SetEnabled(true);
      }
    }
  }
}

}  // namespace

// Runs the build steps in an order that matters: menus before the controls they attach to,
// controls before their events, and the menus and toolbar before the actions. Until the hand-over
// `owned` holds the window, so an exception on the way frees what was built.
TMainForm* NewMainForm(TApplet& applet) {
  auto owned = std::make_unique<TMainForm>();
  TMainForm& mf = *owned;
  // The form gets no owner from the GUI side; form_ alone frees it, and with it the controls made
  // on it.
  mf.form_ = gui::NewForm(nullptr, " ");
  // Must be set before the first step, since every step reaches the form through Ui().
  mf.Ui().Form = mf.form_.get();
  BuildForm(mf, applet);
  mf.Ui().MainMenu = BuildMenu(mf, MenuId::kMain);
  BuildComponents(mf);
  BuildPopupMenus(mf);
  BuildToolbar(mf);
  BuildLeftSide(mf);
  BuildRightSide(mf);
  WireControlEvents(mf);
  mf.Ui().BackupDialog->owner = mf.Ui().Form;
  mf.Ui().MainTimer->SetEnabled(true);
  BuildActions(mf);
  TMainForm* self = &mf;
  mf.Ui().ListPanel->OnMessage = [self](gui::Message& m) {
    return Handlers().RecordListMessage && Handlers().RecordListMessage(*self, m);
  };
  applet.SetMinimizeToMainWindow(true);
  // `owned` is empty afterwards, but `mf` still refers to the same object. If the application
  // object held an earlier window, that one is destroyed here and clears its own MainForm() answer
  // before the next line sets the new one.
  applet.AdoptMainForm(std::move(owned));
  current_main_form = &mf;
  // Comes last, so the initialisation can use MainForm(), the application's AppWindow() and every
  // control and action made above.
  Call(Handlers().InitMainForm, mf);
  return &mf;
}

}  // namespace pelorin::shell
