/*
 * Builds and runs the about dialog. AboutCommand gets a finished but still hidden box from
 * ShowAbout and then shows it modally. ShowAbout creates the form and places the controls at fixed
 * coordinates, with small helpers for labels, links and backgrounds. The returned TAboutBox owns
 * the form; its other members are plain pointers to controls on that form, so they are of use only
 * while the box lives.
 */
#include "shell/about/about_box.h"

#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/desktop/open_document.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/color.h"
#include "gui/drawing/font_description.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/program/file_version.h"
#include "platform/program/program_paths.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/opening/password_dialog_layout.h"

namespace pelorin::shell {

namespace {

constexpr int kClientWidth = 300;
constexpr int kClientHeight = 172;
constexpr int kIconSize = 48;
constexpr int kTextLeft = 80;
constexpr int kLinkLeft = 72;
constexpr gui::Color kLinkColor = gui::Rgb(0, 0, 128);

// Auto size is on before the position is set: callers give only the left and top, and the text
// decides the extent.
gui::Label* NewAutoLabel(gui::Control& parent, const std::string& text, int left, int top) {
  gui::Label* label = gui::NewLabel(parent, text);
  label->SetAutoSize(true);
  label->SetPosition(left, top);
  return label;
}

gui::Label* NewLink(gui::Control& parent, const std::string& text, int top,
                    const std::string& command) {
  gui::Label* link = NewAutoLabel(parent, text, kLinkLeft, top);
  gui::FontSpec font = link->Font();
  font.underline = true;
  link->SetFont(font);
  link->SetTextColor(kLinkColor);
  link->SetHandCursor(true);
  // The handler keeps its own copy of the command, because it runs on a click, when the caller's
  // string may be gone. A failure to open is dropped without a message here.
  link->OnClick = [command](gui::Control&) { (void)OpenDocument(command); };
  return link;
}

gui::Color Background(const gui::PaintBox& box) {
  return box.GetColor() == gui::kColorDefault ? gui::kColorBtnFace : box.GetColor();
}

}  // namespace

// Each half packs two 16-bit numbers: 0x00050002 and 0x0000012C give "Version 5.2 (Build 300)".
// The high word of the second half is not shown.
std::string VersionLine(uint32_t most_significant, uint32_t least_significant) {
  return FormatText(
      LoadResString("Version %d.%d (Build %d)"),
      {std::to_string(most_significant >> 16), std::to_string(most_significant & 0xFFFF),
       std::to_string(least_significant & 0xFFFF)});
}

std::unique_ptr<TAboutBox> ShowAbout(gui::Form* owner, const std::string& program_file) {
  auto box = std::make_unique<TAboutBox>();
  box->Form = NewPasswordDialogForm(owner, LoadResString("About"), kClientWidth, kClientHeight);
  gui::Form& form = *box->Form;

  box->IconBox = gui::NewPaintBox(form);
  box->IconBox->SetBounds(16, 16, kIconSize, kIconSize);
  // The icon is loaded once, when the handler is made, and stays in it for later paints. If it is
  // null, the square shows just the background.
  box->IconBox->OnPaint = [icon = gui::LoadNamedIcon("MAINICON", kIconSize)](gui::PaintBox& self,
                                                                             gui::Canvas& canvas) {
    const gui::Size size = self.ClientSize();
    canvas.FillRect(gui::Rect::FromBounds(0, 0, size.width, size.height), Background(self));
    if (!icon.IsNull()) {
      canvas.DrawImageScaled(gui::Rect::FromBounds(0, 0, kIconSize, kIconSize), icon);
    }
  };

  box->NameLabel = NewAutoLabel(form, "Pelorin", kTextLeft, 20);
  gui::FontSpec bold = box->NameLabel->Font();
  bold.bold = true;
  box->NameLabel->SetFont(bold);
  box->NameLabel->SetText("Pelorin");  // sized again in the bold type
  uint32_t most = 0;
  uint32_t least = 0;
  (void)GetFileVersion(program_file, most, least);  // without a version: 0, 0 and 0
  box->VersionLabel = NewAutoLabel(form, VersionLine(most, least), kTextLeft, 42);

  // An etched line along the bottom of a strip of the dialog's colour.
  box->Separator = gui::NewPaintBox(form);
  box->Separator->SetBounds(8, 74, kClientWidth - 16, 8);
  box->Separator->OnPaint = [](gui::PaintBox& self, gui::Canvas& canvas) {
    const gui::Size size = self.ClientSize();
    canvas.FillRect(gui::Rect::FromBounds(0, 0, size.width, size.height), Background(self));
    // At the unscaled height of 8 the shadow line is at y = 6 and the highlight right below it at
    // y = 7.
    canvas.DrawLine({0, size.height - 2}, {size.width, size.height - 2}, gui::kColorBtnShadow);
    canvas.DrawLine({0, size.height - 1}, {size.width, size.height - 1}, gui::kColorBtnHighlight);
  };

  box->WebCaption = NewAutoLabel(form, LoadResString("WWW:"), 16, 94);
  box->WebLink = NewLink(form, kProductWebAddress, 94, kProductWebAddress);
  box->MailCaption = NewAutoLabel(form, LoadResString("E-Mail:"), 16, 114);
  box->MailLink =
      NewLink(form, kSupportMailAddress, 114, std::string("mailto:") + kSupportMailAddress);

  box->OkButton = gui::NewButton(form, LoadResString("OK"));
  box->OkButton->SetBounds((kClientWidth - kPasswordButtonWidth) / 2, 140, kPasswordButtonWidth,
                           kPasswordButtonHeight);
  box->OkButton->SetModalResultOnClick(gui::kModalOk);
  form.SetDefaultButton(box->OkButton);
  // One button is both default and cancel, so Enter and Escape close the box alike.
  form.SetCancelButton(box->OkButton);
  // Follows the creation of the controls, so that scaling reaches them all.
  PrepareDialog(form, true);
  form.SetActiveControl(box->OkButton);
  return box;
}

void AboutCommand(TMainForm& mf) {
  std::unique_ptr<TAboutBox> box;
  {
    // The busy state covers only the building: the block ends before ShowModal, or it would last
    // as long as the user keeps the box open.
    BusyScope busy;
    box = ShowAbout(mf.Ui().Form, ModuleFileName());
    box->Form->BringToFront();
  }
  box->Form->ShowModal();
}

}  // namespace pelorin::shell
