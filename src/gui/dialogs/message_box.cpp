/*
 * Builds and runs modal message boxes and returns the id of the button that ended them. MsgBox
 * pauses the wait cursor and goes through CustomMessageBox to CustomMessageBoxEx, which turns MB_
 * flags into a button list; CustomMsgBoxEx then picks icon and caption, and CustomMsgBox lays out
 * and shows the form. MsgBoxEx joins that path at CustomMsgBoxEx with the caller's own list. Font,
 * scale factors and help handler are shared state that should be set before a box is built.
 */
#include "gui/dialogs/message_box.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QStyle>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>

#include "gui/application/application.h"
#include "gui/application/qt_internal.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/paint_box.h"
#include "gui/desktop/screen.h"
#include "gui/drawing/image.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"

namespace pelorin {

namespace {

constexpr size_t kMaxTextCharacters = 4000;

// Font and scale factors of the boxes; the factors of 1.0 hold until SetMsgBoxInterface is called.
struct Interface {
  std::string font_name;
  double sx = 1.0;
  double sy = 1.0;
};

Interface& BoxInterface() {
  static Interface ui;
  return ui;
}

std::function<void(int)>& HelpHandler() {
  static std::function<void(int)> handler;
  return handler;
}

// Rounds to the nearest pixel, halves away from zero: at a factor of 1.25, 10 becomes 13 and 23
// becomes 29.
int ScaleX(int v) { return static_cast<int>(std::lround(v * BoxInterface().sx)); }
int ScaleY(int v) { return static_cast<int>(std::lround(v * BoxInterface().sy)); }

// The captions of the box in the language in use, loaded at the first use (and again after the
// language has been switched).
struct Captions {
  // A start value meant to differ from the current generation, so that the first call of
  // LocalCaptions loads the texts.
  uint64_t generation = UINT64_MAX;
  std::string ok, cancel, abort, retry, ignore, yes, no, help, details;
  std::string error, confirmation, warning, information;
};

// Each caption with the text it is loaded from.
struct CaptionSource {
  // A pointer to member, so that LocalCaptions can fill the captions in one loop over the table.
  std::string Captions::*caption;
  const char* text;
};
constexpr CaptionSource kCaptionSources[] = {{&Captions::ok, "OK"},
                                             {&Captions::cancel, "Cancel"},
                                             {&Captions::abort, "Abort"},
                                             {&Captions::retry, "Retry"},
                                             {&Captions::ignore, "Ignore"},
                                             {&Captions::yes, "Yes"},
                                             {&Captions::no, "No"},
                                             {&Captions::help, "Help"},
                                             {&Captions::details, "Details >"},
                                             {&Captions::error, "Error"},
                                             {&Captions::confirmation, "Confirmation"},
                                             {&Captions::warning, "Warning"},
                                             {&Captions::information, "Information"}};

// The returned reference is to one static object: after a language switch, the next call rewrites
// its strings in place.
const Captions& LocalCaptions() {
  static Captions c;
  if (c.generation != ResourceStringsGeneration()) {
    c.generation = ResourceStringsGeneration();
    for (const CaptionSource& source : kCaptionSources) {
      c.*source.caption = LoadResString(source.text);
    }
  }
  return c;
}

// The position is one-based over the flat list: a bad caption at index 2 is reported as #3, and a
// bad id at index 3 as #4.
[[noreturn]] void InvalidParameter(size_t position) {
  throw Exception(
      FormatText(LoadResString("CustomMsgBox: Invalid button description parameter (#%d)."),
                 {std::to_string(position)}));
}

struct ButtonSpec {
  std::string caption;
  int id = 0;
  bool marked = false;
};

// Checks the description list and turns it into buttons (up to the first empty caption).
std::vector<ButtonSpec> ParseButtons(const MsgBoxButtons& list) {
  std::vector<ButtonSpec> out;
  // Becomes the index of the first empty caption, which ends the buttons; without one the whole
  // list counts.
  size_t used = list.size();
  for (size_t i = 0; i < list.size(); i += 2) {
    const auto* caption = std::get_if<std::string>(&list[i]);
    if (caption == nullptr) {
      InvalidParameter(i + 1);
    }
    if (caption->empty()) {
      used = i;
      break;
    }
  }
  // Checks the whole list, including entries behind an empty caption, and comes after the caption
  // types but before the ids.
  if (list.size() % 2 != 0) {
    throw Exception(
        LoadResString("CustomMsgBox: Invalid number of buttons description parameters."));
  }
  for (size_t i = 0; i + 1 < used; i += 2) {
    const auto* id = std::get_if<int>(&list[i + 1]);
    if (id == nullptr) {
      InvalidParameter(i + 2);
    }
    ButtonSpec b;
    // The first loop has found a string at each caption position below `used`, so std::get cannot
    // throw here.
    b.caption = std::get<std::string>(list[i]);
    // The default mark travels as a bit within the id, so it is read and then cleared; the id that
    // is left is the box's result.
    b.marked = (*id & kMsgBoxDefaultMark) != 0;
    b.id = *id & ~kMsgBoxDefaultMark;
    out.push_back(std::move(b));
  }
  return out;
}

// Text as Qt shows it: CR LF and lone CRs become LF.
QString ForDisplay(const std::string& normalized) {
  QString s = gui::detail::ToQt(normalized);
  // Only pairs need replacing, since NormalizeMsgBoxText has already turned lone CRs into CR LF.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

}  // namespace

// Cuts the text first and then makes each line break CR LF, so the result may be longer than the
// limit. "a\rb\nc" becomes "a\r\nb\r\nc".
std::string NormalizeMsgBoxText(std::string_view text) {
  // The first 4000 characters (not bytes: a character of several UTF-8 bytes stays whole).
  size_t characters = 0;
  size_t end = 0;
  while (end < text.size()) {
    // The first byte of a UTF-8 character tells its length: 0xE2 is at least 0xE0 and below 0xF0,
    // so three bytes are stepped over as one character.
    const auto lead = static_cast<unsigned char>(text[end]);
    size_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    if (characters == kMaxTextCharacters) {
      break;
    }
    ++characters;
    // Keeps the end within the text when its last character is incomplete.
    end = std::min(text.size(), end + length);
  }
  const std::string_view cut = text.substr(0, end);
  std::string out;
  // Leaves a sixteenth more room for the added characters; the string still grows if there are
  // more breaks than that.
  out.reserve(cut.size() + cut.size() / 16);
  for (size_t i = 0; i < cut.size(); ++i) {
    const char c = cut[i];
    if (c == '\r') {
      out += "\r\n";
      // Skips the LF of a pair that has just been written, else one break would turn into two.
      if (i + 1 < cut.size() && cut[i + 1] == '\n') {
        ++i;
      }
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Measures text, icon and buttons first, then places the controls while client_width and
// client_height grow, and at last runs the form. The result is the modal result, with
// kMsgBoxCheckedResult added when the check box is checked.
int CustomMsgBox(const std::string& text, const std::string& caption, const std::string& details,
                 uint32_t flags, int help_context, const MsgBoxButtons& buttons, int icon_id,
                 const gui::Image* custom_icon, const std::string& check_box_caption) {
  // A box may be needed before the program has made its application (a failing start-up).
  std::optional<gui::Application> temporary_app;
  // Declared ahead of the form and therefore destroyed after it, so the form's widgets do not
  // outlive the application.
  if (gui::Application::Current() == nullptr) {
    temporary_app.emplace();
  }
  const Captions& captions = LocalCaptions();
  // Parsed before the form is made, so a bad list throws without a box having been started.
  const std::vector<ButtonSpec> specs = ParseButtons(buttons);
  // A details text switches the details layout on by itself; the flag alone does so too, with an
  // empty pane.
  if (!details.empty()) {
    flags |= kMsgBoxHasDetails;
  }
  const bool has_details = (flags & kMsgBoxHasDetails) != 0;
  const bool details_open_at_once = has_details && (flags & kMsgBoxDetailsOpen) != 0;

  const int mx = ScaleX(10);
  const int my = ScaleY(10);
  const int gx = ScaleX(6);
  const int gy = ScaleY(4);
  const int min_button_width = ScaleX(75);
  const int button_height = ScaleY(23);
  const int details_height = ScaleY(72);
  const int check_box_height = ScaleY(17);

  std::unique_ptr<gui::Form> form = gui::NewForm(nullptr, caption);
  form->SetName("MsgBox");
  form->SetBorderStyle(gui::BorderStyle::kDialog);
  form->SetMinimizeBox(false);
  form->SetMaximizeBox(false);
  form->SetFont(gui::FontSpec{BoxInterface().font_name, -ScaleY(11)});
  // Escape anywhere in the box ends it with 2.
  form->OnEscape = [](gui::Form& f) {
    f.SetModalResult(IDCANCEL);
    return true;
  };
  // Taken after SetFont, so that the measuring uses the font the box is shown in.
  const QFontMetrics metrics(form->Native()->font());

  // Button width: the widest caption, at least the minimum.
  int text_max = min_button_width - 2 * gx;
  for (const ButtonSpec& b : specs) {
    // The "&" marks the access key and is not drawn as a character, so it must not widen the
    // button.
    text_max = std::max(
        text_max, metrics.horizontalAdvance(gui::detail::ToQt(b.caption).remove(QLatin1Char('&'))));
  }
  if (has_details) {
    text_max = std::max(text_max, metrics.horizontalAdvance(gui::detail::ToQt(captions.details)));
  }
  int button_width = text_max + 2 * gx;

  const gui::Size screen = gui::PrimaryScreenSize();
  // Two thirds of the screen width less 8 pixels: 1272 on a screen 1920 wide.
  int text_limit = screen.width * 2 / 3 - 8;
  const int count = static_cast<int>(specs.size());
  // With details the buttons stand in a column beside the text and take their width from it.
  // Without, they form a row, and one too wide for the limit is narrowed: ten buttons within 1272
  // pixels get 127 - 6 = 121 each.
  if (has_details) {
    text_limit -= mx + button_width;
  } else if (count > 0 && count * (button_width + gx) + 2 * mx > text_limit) {
    button_width = text_limit / count - gx;
  }

  // Icon.
  int icon_width = 0;
  int icon_height = 0;
  // An icon_id of 0 means no icon, even if custom_icon is given; both icon sizes then stay 0.
  if (icon_id != 0) {
    gui::Image icon;
    if (custom_icon != nullptr && !custom_icon->IsNull()) {
      icon = *custom_icon;
    } else {
      gui::SystemIcon which = gui::SystemIcon::kInformation;
      switch (icon_id) {
        case IDI_HAND:
          which = gui::SystemIcon::kError;
          break;
        case IDI_QUESTION:
          which = gui::SystemIcon::kQuestion;
          break;
        case IDI_EXCLAMATION:
          which = gui::SystemIcon::kWarning;
          break;
        // IDI_ASTERISK and unknown ids keep the information icon set above.
        default:
          break;
      }
      icon = gui::LoadSystemIcon(which, 32);
    }
    icon_width = ScaleX(icon.Width());
    icon_height = ScaleY(icon.Height());
    gui::PaintBox* box = gui::NewPaintBox(*form);
    box->SetName("MsgIcon");
    box->SetBounds(mx, my, icon_width, icon_height);
    // The image is captured by value because painting happens after this block's `icon` is gone.
    // It is drawn at its own size in the middle of the scaled box.
    box->OnPaint = [icon](gui::PaintBox& b, gui::Canvas& canvas) {
      canvas.DrawImage((b.Width() - icon.Width()) / 2, (b.Height() - icon.Height()) / 2, icon);
    };
    text_limit -= icon_width + mx;
  }
  // On a narrow screen the widths taken off above could leave nothing or less, which would be no
  // usable width to measure with.
  text_limit = std::max(text_limit, 1);

  // Text: measured with word breaks within the limit; shown in a read-only edit so that it can
  // be selected and copied, with scroll bars only where it had to be cut.
  const QString shown = ForDisplay(NormalizeMsgBoxText(text));
  const QRect measured = metrics.boundingRect(QRect(0, 0, text_limit, INT_MAX / 4),
                                              Qt::TextWordWrap | Qt::TextExpandTabs, shown);
  // Wrapped text is wider than the limit only if it has a stretch that cannot be broken; the edit
  // then scrolls sideways instead of wrapping.
  const bool horizontal_bar = measured.width() > text_limit;
  int text_width = std::min(measured.width() + ScaleX(8), text_limit);
  const int height_limit = screen.height * 2 / 3;
  const bool vertical_bar = measured.height() > height_limit;
  int text_height = std::min(measured.height(), height_limit);
  // A scroll bar takes room from the text; the box gives it that room instead.
  const int bar = form->Native()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  if (horizontal_bar) {
    text_height += bar;
  }
  if (vertical_bar) {
    text_width += bar;
  }
  gui::Memo* text_edit = gui::NewMemo(*form);
  text_edit->SetName("MsgText");
  text_edit->SetReadOnly(true);
  text_edit->SetBorder(false);
  text_edit->SetTextMargin(0);
  text_edit->SetColor(gui::kColorBtnFace);
  text_edit->SetWordWrap(!horizontal_bar);
  text_edit->SetScrollBars(horizontal_bar, vertical_bar);
  // With an icon, one margin stands before it and two between it and the text: 32 + 30 = 62 at
  // scale 1.
  const int text_left = icon_id != 0 ? icon_width + 3 * mx : 2 * mx;
  int text_top = my;
  // A text lower than the icon is centred beside it: 14 pixels beside 32 start (32 - 14) / 2 = 9
  // below the margin.
  if (icon_height > text_height) {
    text_top += (icon_height - text_height) / 2;
  }
  // Placed before it gets the text: the text is then laid out once, at its final width.
  text_edit->SetBounds(text_left, text_top, text_width, text_height);
  static_cast<QPlainTextEdit*>(text_edit->Native())->setPlainText(shown);

  // Leaves two margins on the right of the text: a text 200 wide with a 32-pixel icon gives 200 +
  // 40 + 42 = 282, and the text ends at 262.
  int client_width = text_width + 4 * mx + (icon_id != 0 ? icon_width + mx : 0);
  // Still without the top and bottom margins, which are added after the check box; that is why the
  // check box is placed 2 * my further down.
  int client_height = std::max(text_height, icon_height);

  gui::CheckBox* check_box = nullptr;
  if (!check_box_caption.empty()) {
    check_box = gui::NewCheckBox(*form, check_box_caption);
    check_box->SetName("MsgCheck");
    check_box->SetBounds(2 * mx, client_height + 2 * my, client_width - 2 * mx, check_box_height);
    check_box->SetChecked((flags & kMsgBoxChecked) != 0);
    client_height += check_box_height + my;
  }
  client_height += 2 * my;

  // Buttons, in list order; the marked one (else the first) has the focus and takes Return.
  std::vector<gui::Button*> made;
  gui::Button* default_button = nullptr;
  for (const ButtonSpec& b : specs) {
    gui::Button* button = gui::NewButton(*form, b.caption);
    button->SetName("MsgButton" + std::to_string(b.id));
    const int id = b.id;
    // The help button gets no modal result, so the box stays open while the topic is shown.
    if (id == kMsgBoxHelpId) {
      button->OnClick = [help_context](gui::Control&) { ShowHelpTopic(help_context); };
    } else {
      button->SetModalResultOnClick(id);
    }
    if (b.marked && default_button == nullptr) {
      default_button = button;
    }
    made.push_back(button);
  }
  // Settled before the details button joins `made`, so that button never becomes the default.
  // Without buttons in the list there is no default at all.
  if (default_button == nullptr && !made.empty()) {
    default_button = made.front();
  }
  gui::Button* details_button = nullptr;
  gui::Memo* details_pane = nullptr;
  if (has_details) {
    details_pane = gui::NewMemo(*form, "");
    details_pane->SetName("MsgDetails");
    details_pane->SetReadOnly(true);
    details_pane->SetWordWrap(true);
    details_pane->SetScrollBars(false, true);
    static_cast<QPlainTextEdit*>(details_pane->Native())
        ->setPlainText(ForDisplay(NormalizeMsgBoxText(details)));
    // Stays hidden and without bounds until open_details places it.
    details_pane->Hide();
    // A box that opens with its details showing needs no button for them.
    if (!details_open_at_once) {
      details_button = gui::NewButton(*form, captions.details);
      details_button->SetName("MsgDetailsButton");
      made.push_back(details_button);
    }
  }
  const int n = static_cast<int>(made.size());
  if (!has_details) {
    if (n > 0) {
      // The bottom margin is already counted, so the row adds its own height and one more margin.
      // Two buttons at scale 1 make 2 * 81 - 6 = 156 and start at 63 in a box 282 wide.
      client_height += button_height + my;
      const int row = n * (button_width + gx) - gx;
      client_width = std::max(client_width, row + 2 * mx);
      int left = (client_width - row) / 2;
      for (gui::Button* button : made) {
        button->SetBounds(left, client_height - my - button_height, button_width, button_height);
        left += button_width + gx;
      }
    }
  } else {
    // The column gets a strip of its own on the right and is centred in the height; three buttons
    // at scale 1 take 3 * 23 + 2 * 4 = 77 pixels.
    client_width += button_width + mx;
    const int column = n * button_height + std::max(n - 1, 0) * gy;
    client_height = std::max(client_height, column + 2 * my);
    int top = (client_height - column) / 2;
    for (gui::Button* button : made) {
      button->SetBounds(client_width - mx - button_width, top, button_width, button_height);
      top += button_height + gy;
    }
  }
  form->SetClientSize(client_width, client_height);

  gui::Form* f = form.get();
  // Extends the box downwards from its current client size, so the size has to be set before this
  // runs. The pane starts at the old bottom edge, and the box grows by the pane and one margin.
  auto open_details = [f, details_pane, mx, my, details_height](gui::Button* button) {
    const gui::Size cs = f->ClientSize();
    details_pane->SetBounds(mx, cs.height, cs.width - 2 * mx, details_height);
    details_pane->Show();
    f->SetClientSize(cs.width, cs.height + details_height + my);
    if (button != nullptr) {
      // Another click would extend the box again, so the button is disabled after the first.
      button->SetEnabled(false);
    }
  };
  if (details_button != nullptr) {
    details_button->OnClick = [open_details, details_button](gui::Control&) {
      open_details(details_button);
    };
  }
  if (details_open_at_once) {
    open_details(nullptr);
  }

  if (default_button != nullptr) {
    form->SetDefaultButton(default_button);
    form->SetActiveControl(default_button);
  }
  // Centred last, when the size is final, including details that are open from the start.
  form->CenterOver(gui::Application::ActiveForm());
  int result = form->ShowModal();
  // This also applies when Escape ended the box: the result is then IDCANCEL plus
  // kMsgBoxCheckedResult, so callers with a check box must take that value off before comparing
  // ids.
  if (check_box != nullptr && check_box->Checked()) {
    result += kMsgBoxCheckedResult;
  }
  return result;
}

int CustomMsgBoxEx(const std::string& text, const std::string& caption, const std::string& details,
                   const MsgBoxButtons& buttons, uint32_t flags, int help_context,
                   const std::string& check_box_caption) {
  const Captions& captions = LocalCaptions();
  // The icon of the flags' bits 4 to 7 (1 to 4, and 5 to 8 again) and the caption it gives a box
  // without one of its own.
  struct Icon {
    int id;
    const std::string* caption;
  };
  // The order follows the values of the MB_ICON flags, 0x10 to 0x40, and must not change, because
  // the bits index the table directly.
  const Icon icons[] = {{IDI_HAND, &captions.error},
                        {IDI_QUESTION, &captions.confirmation},
                        {IDI_EXCLAMATION, &captions.warning},
                        {IDI_ASTERISK, &captions.information}};
  const uint32_t icon_bits = (flags & 0xF0) >> 4;
  int icon_id = 0;
  std::string icon_caption;
  // Other values leave the box without an icon, and its caption empty unless the caller gives one.
  if (icon_bits >= 1 && icon_bits <= 8) {
    // 0x30 gives 3 and so index 2, the warning; 0x70 gives 7, and (7 - 1) % 4 is index 2 again.
    const Icon& icon = icons[(icon_bits - 1) % 4];
    icon_id = icon.id;
    icon_caption = *icon.caption;
  }
  return CustomMsgBox(text, caption.empty() ? icon_caption : caption, details, flags, help_context,
                      buttons, icon_id, nullptr, check_box_caption);
}

// Reads three fields of the flags: the low four bits choose the button set, MB_HELP adds a help
// button, and bits 8 to 11 choose the default. The icon bits are left for CustomMsgBoxEx, so the
// flags are passed on whole.
int CustomMessageBoxEx(const std::string& text, const std::string& caption,
                       const std::string& details, uint32_t flags, int help_context,
                       const std::string& check_box_caption) {
  const Captions& c = LocalCaptions();
  std::vector<std::pair<std::string, int>> set;
  switch (flags & 0xF) {
    case MB_OKCANCEL:
      set = {{c.ok, IDOK}, {c.cancel, IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      set = {{c.abort, IDABORT}, {c.retry, IDRETRY}, {c.ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      set = {{c.yes, IDYES}, {c.no, IDNO}, {c.cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      set = {{c.yes, IDYES}, {c.no, IDNO}};
      break;
    case MB_RETRYCANCEL:
      set = {{c.retry, IDRETRY}, {c.cancel, IDCANCEL}};
      break;
    default:
      // MB_OK, and the sets no caller passes.
      set = {{c.ok, IDOK}};
      break;
  }
  // Appended last, so that the positions of the other buttons, which the default index counts, do
  // not shift.
  if ((flags & MB_HELP) != 0) {
    set.emplace_back(c.help, kMsgBoxHelpId);
  }
  // MB_DEFBUTTON2 is 0x100 and gives index 1, the second button. An index past the set marks none,
  // and CustomMsgBox then takes the first.
  const size_t default_index = (flags & 0xF00) >> 8;
  MsgBoxButtons list;
  for (size_t i = 0; i < set.size(); ++i) {
    list.emplace_back(set[i].first);
    list.emplace_back(set[i].second | (i == default_index ? kMsgBoxDefaultMark : 0));
  }
  return CustomMsgBoxEx(text, caption, details, list, flags, help_context, check_box_caption);
}

// The empty caption lets the icon's own caption stand in the title.
int CustomMessageBox(const std::string& text, uint32_t flags, int help_context) {
  return CustomMessageBoxEx(text, std::string(), std::string(), flags, help_context, std::string());
}

namespace {

// The wait cursor is off while a box is up; a wait in progress goes on afterwards at its level.
class WaitPause {
 public:
  // The level is saved in the initializer, before the body resets it; the other way round there
  // would be nothing to restore.
  WaitPause() : level_(WaitLevel()) { ResetBusy(); }
  // Runs on an exception too, so a box that fails still gives the wait back.
  ~WaitPause() {
    if (level_ > 0) {
      BeginBusy();
      RestoreWaitLevel(level_);
    }
  }
  // A copy would restore the level a second time.
  WaitPause(const WaitPause&) = delete;
  WaitPause& operator=(const WaitPause&) = delete;

 private:
  int32_t level_;
};

}  // namespace

int MsgBox(const std::string& text, uint32_t flags) {
  WaitPause pause;
  return CustomMessageBox(text, flags, 0);
}

int MsgBoxEx(const std::string& text, const std::string& caption, const std::string& details,
             const MsgBoxButtons& buttons, uint32_t flags, int help_context,
             const std::string& check_box_caption) {
  WaitPause pause;
  return CustomMsgBoxEx(text, caption, details, buttons, flags, help_context, check_box_caption);
}

// Rethrows the stored exception to learn its type. A null pointer gives an empty text, and an
// exception not derived from std::exception gives the general message.
std::string ExceptionMessage(std::exception_ptr error) {
  if (error == nullptr) {
    return std::string();
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return LoadResString("Unknown error.");
  }
}

// Takes the exception being handled, so within a catch block its message is added; elsewhere the
// pointer is null and the text stands alone.
void ShowError(const std::string& text) { ShowError(text, std::current_exception()); }

void ShowError(const std::string& text, std::exception_ptr error) {
  // Done before MsgBox saves the wait level, so an error ends the wait for good instead of
  // resuming it after the box.
  ResetBusy();
  std::string message = text;
  if (error != nullptr) {
    // "Saving failed." with an exception "Disk full" shows as two lines; with an empty text the
    // exception's message stands alone, without a leading break.
    if (!message.empty()) {
      message += "\r\n";
    }
    message += ExceptionMessage(error);
  }
  MsgBox(message, MB_ICONERROR);
}

// Factors of zero or below fall back to 1.0, which keeps the box from collapsing. Boxes built
// later use the new values; one already open keeps its layout.
void SetMsgBoxInterface(const std::string& font_name, double scale_x, double scale_y) {
  Interface& ui = BoxInterface();
  ui.font_name = font_name;
  ui.sx = scale_x > 0 ? scale_x : 1.0;
  ui.sy = scale_y > 0 ? scale_y : 1.0;
}

void SetHelpHandler(std::function<void(int context)> handler) {
  HelpHandler() = std::move(handler);
}

void ShowHelpTopic(int context) {
  // Without a handler the request does nothing, so a help button is then without effect.
  if (HelpHandler()) {
    HelpHandler()(context);
  }
}

}  // namespace pelorin
