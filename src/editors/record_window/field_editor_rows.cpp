// The rows of the record window: one labelled editor per field, laid out on the section pages,
// and the handlers of the editors.
#include "editors/record_window/field_editor_rows.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "database/streams/protected_string.h"
#include "editors/attachments/files_page.h"
#include "editors/password_generator_dialog.h"
#include "editors/record_window/description_editor.h"
#include "editors/record_window/field_layout_plan.h"
#include "editors/record_window/icon_box.h"
#include "editors/record_window/record_window.h"
#include "editors/secret_copy.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/char_filter.h"
#include "gui/controls/combo_box.h"
#include "gui/controls/date_time_picker.h"
#include "gui/controls/edit.h"
#include "gui/controls/image_combo_box.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/controls/tab_control.h"
#include "gui/controls/tool_tip.h"
#include "gui/controls/up_down.h"
#include "gui/desktop/open_document.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/color.h"
#include "gui/forms/form.h"
#include "gui/services/service_registry.h"
#include "gui/services/shared_state.h"
#include "gui/services/shell_services.h"
#include "platform/text_time/date_time.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr int kEditorWidth = 350;
constexpr int kRowHeight = 22;
constexpr int kLeft = 8;
constexpr int32_t kLogActionViewPassword = 7;
constexpr const char kUrlPrefix[] = "http://";

// May be null when no shell is registered, so callers test it before use.
gui::ShellServices* Shell() { return gui::Services().shell; }

// The tag is the control's index in w.Editors, shared by the controls of one row. Null is accepted
// because labels, companions and extras are optional.
void SetEditorTag(gui::Control* control, size_t index) {
  if (control != nullptr) control->SetTag(static_cast<intptr_t>(index));
}

// The window's context while the rows are laid out.
struct RowBuilder {
  RecordWindow& w;
  TPwdPassword& record;
  gui::TabPage* page = nullptr;
  int32_t page_index = 0;
  // Top of the next row on the current page; Row moves it down by the row's height and a gap of 8.
  int y = 11;
  int label_width = 100;
  bool read_only = false;
  bool page_has_controls = false;
  // -1 matches no field index, so no row gets the icon box until the plan names one.
  int32_t icon_box_field = -1;

  bool Has(const char* rights) const { return record.HasRight(rights, true); }

  gui::Label* AddLabel(const std::string& text) {
    gui::Label* label = gui::NewLabel(*page, text);
    label->SetAutoSize(true);
    // Four pixels lower than the editor, to bring the text level with the text in a 22 high edit.
    label->SetPosition(kLeft, y + 4);
    page_has_controls = true;
    return label;
  }

  gui::Edit* AddEdit(int x, int width) {
    gui::Edit* edit = gui::NewEdit(*page);
    edit->SetBounds(x, y, width, kRowHeight);
    edit->SetColor(gui::kColorWindow);
    return edit;
  }

  void Row(TPwdField& field, int32_t field_index);
};

// Keeps the window caption equal to the title field while the user types. The handler is also run
// once at once, so the caption is right before the first change. A blank title falls back to
// CaptionBase.
void WireTitle(RecordWindow& w, gui::Control& editor) {
  auto handler = [&w](gui::Control& c) {
    // The trimmed title is a view into this string, so it has to be held in a local.
    const std::string text = c.Text();
    const std::string_view title = TrimAscii(text);
    w.Form->SetCaption(title.empty() ? w.CaptionBase : std::string(title));
  };
  editor.OnChange = handler;
  handler(editor);
}

void UrlChanged(TFieldEditorRec& entry) {
  const std::string text(TrimAscii(entry.Editor->Text()));
  const bool usable = !text.empty() && text != kUrlPrefix;
  entry.Companion->SetEnabled(usable && entry.Editor->Enabled() &&
                              !static_cast<gui::Edit*>(entry.Editor)->ReadOnly());
  gui::SetToolTip(*entry.Companion, FormatText("Go to %s", {text}));
}

// Renews an expiry that has already passed when the password changes. With a default of 90 days,
// an expired date becomes today plus 90; an unchecked or future date stays. It does nothing if the
// record has no expiry field or the default is off or zero.
void PasswordChanged(RecordWindow& w) {
  gui::ShellServices* shell = Shell();
  if (w.ExpiryPicker == nullptr || shell == nullptr) return;
  try {
    if (!w.ExpiryPicker->GetChecked() || w.ExpiryPicker->GetDateTime() >= Now()) return;
    const int32_t days = shell->DefExpTime();
    if (!shell->DefExpTimeEnabled() || days == 0) return;
    w.ExpiryPicker->SetDateTime(Today() + days);
  } catch (const std::exception&) {
    // A date the picker refuses leaves the expiry as it is.
  }
}

// Copies the picker's date to the days edit: a date ten days ahead shows "10", a past one "0".
// Setting the text can call DaysChanged, which would set the date again, so ExpiryUpdating blocks
// that return path.
void ExpiryChanged(RecordWindow& w, TFieldEditorRec& entry) {
  if (w.ExpiryUpdating) return;
  w.ExpiryUpdating = true;
  auto* days = static_cast<gui::Edit*>(entry.Companion);
  // An unchecked or disabled picker means there is no period to show, so the days are emptied and
  // greyed.
  const bool on = w.ExpiryPicker->GetChecked() && w.ExpiryPicker->Enabled();
  days->SetEnabled(on);
  if (entry.Spin != nullptr) entry.Spin->SetEnabled(on);
  if (on) {
    days->SetColor(gui::kColorWindow);
    days->SetText(std::to_string(DaysUntil(w.ExpiryPicker->GetDateTime(), Today())));
  } else {
    days->SetColor(gui::kColorBtnFace);
    days->SetText("");
  }
  w.ExpiryUpdating = false;
}

// The opposite direction of ExpiryChanged: 30 in the spin sets the picker to today plus 30. The
// flag keeps the picker's change from rewriting the number while the user is typing it.
void DaysChanged(RecordWindow& w, TFieldEditorRec& entry) {
  if (w.ExpiryUpdating || entry.Spin == nullptr) return;
  w.ExpiryUpdating = true;
  // The spin's range of 0 to 32000 fits into int16_t, whose maximum is 32767.
  w.ExpiryPicker->SetDateTime(Today() + static_cast<int16_t>(entry.Spin->GetPosition()));
  w.ExpiryUpdating = false;
}

bool NumberChar(char32_t c, bool is_float) {
  if ((c >= '0' && c <= '9') || c == '-') return true;
  // The user's own decimal separator, the same one StepFloatEditor parses and writes with.
  return is_float && c == static_cast<char32_t>(UserFormatSettings().DecimalSeparator);
}

// Lays out one field at y, fills an entry for it, appends the entry to w.Editors and moves y down.
// Shared steps such as tagging, focus and title choice follow the switch, so a new data type needs
// only its own case with editor and height set.
void RowBuilder::Row(TPwdField& field, int32_t field_index) {
  const uint8_t type = field.DataType();
  const uint8_t kind = field.Kind();
  // The position the entry will get at the end. Handlers capture this index and look the entry up
  // when they run, because the local entry is moved away.
  const size_t index = w.Editors.size();
  TFieldEditorRec entry;
  entry.Field = &field;
  entry.FieldId = field.Id();
  entry.Page = page_index;
  gui::Label* label = nullptr;
  int x = kLeft;
  int width = kEditorWidth;
  // A checkbox carries the field name as its own caption, so it has no label and starts at the
  // left margin.
  if (type != kDataTypeCheckbox) {
    label = AddLabel(field.Name() + ":");
    x = kLeft + label_width;
  }
  if (field_index == icon_box_field) {
    w.IconIndex = record.GetIcon();
    w.IconCombo = NewIconBox(
        *page, x, y, TIconOwner::kRecord, [&wr = w] { return wr.IconIndex; },
        [&wr = w] { return wr.Record != nullptr ? wr.Record->GetBase() : nullptr; });
    SetEditorTag(w.IconCombo, index);
    if (read_only) {
      w.IconCombo->SetEnabled(false);
      w.IconCombo->SetColor(gui::kColorBtnFace);
    }
    // The box takes 45 and a gap of 4, so the editor shrinks from 350 to 301 and its right edge
    // stays in line with the other rows.
    x += 45 + 4;
    width = kEditorWidth - 45 - 4;
  }
  gui::Control* editor = nullptr;
  int height = kRowHeight;
  bool expiry_default = false;
  switch (type) {
    case kDataTypeString: {
      if (kind == kKindPredefined) {
        gui::ComboBox* box = gui::NewComboBox(*page, false);
        box->SetBounds(x, y, width, kRowHeight);
        box->SetColor(gui::kColorWindow);
        std::istringstream values(field.PredefinedValues());
        for (std::string line; std::getline(values, line);) {
          // Lines ending in CR LF keep the CR after getline; left in place it would show in the
          // list and stop IndexOf from matching the field's text.
          if (!line.empty() && line.back() == '\r') line.pop_back();
          box->Add(line);
        }
        box->SetCurrentIndex(box->IndexOf(field.GetDisplayText()));
        box->SetEnabled(!read_only);
        editor = box;
        break;
      }
      gui::EditBase* edit = nullptr;
      if (kind == kKindMultiline) {
        gui::Memo* memo = gui::NewMemo(*page);
        memo->SetBounds(x, y, width, 65);
        memo->SetColor(gui::kColorWindow);
        memo->SetWordWrap(true);
        memo->SetWantReturn(true);
        edit = memo;
        height = 65;
      } else {
        gui::Edit* line = AddEdit(x, width);
        if (kind == kKindPassword) line->SetPassword(true);
        edit = line;
      }
      // The field's text is a user GUID, which the shell turns into a name. A new record, or one
      // without shell or database, shows an empty text. The edit is read-only whatever the rights
      // are.
      if (kind == kKindModifiedBy) {
        std::string name;
        if (w.ExistingRecord && Shell() != nullptr && record.GetBase() != nullptr) {
          Shell()->UserNameFromGuid(*record.GetBase(), field.GetDisplayText(), name);
        }
        edit->SetText(name);
        edit->SetReadOnly(true);
      } else {
        SetEditReadOnly(*edit, read_only, true);
        // A password is left out here; the block below decides between the mask and the value.
        if (kind != kKindPassword) edit->SetText(field.GetDisplayText());
      }
      editor = edit;
      if (kind == kKindMultiline) {
        gui::Button* more = gui::NewButton(*page, "Edit...");
        // Lines the button's bottom up with the memo's: it spans y + 42 to y + 65.
        more->SetBounds(kLeft, y + 65 - 23, 95, 23);
        gui::SetToolTip(*more, FormatText("Edit %s in separate window", {field.Name()}));
        more->SetEnabled(!read_only);
        more->OnClick = [&wr = w, index](gui::Control&) {
          EditMultilineClick(wr, wr.Editors[index]);
        };
        entry.Companion = more;
      }
      if (kind == kKindPassword || kind == kKindUrl) {
        auto* line = static_cast<gui::Edit*>(edit);
        const int side = kRowHeight;
        // For a width of 350 the edit shrinks to 324 and the 22 wide button starts at 328, leaving
        // a gap of 4.
        line->SetWidth(width - side - 4);
        gui::Button* button = gui::NewButton(*page, kind == kKindUrl ? ">" : "...");
        button->SetBounds(x + width - side, y, side, side);
        button->SetEnabled(!read_only);
        entry.Companion = button;
        if (kind == kKindUrl) {
          if (line->Text().empty()) line->SetText(kUrlPrefix);
          button->OnClick = [&wr = w, index](gui::Control&) {
            GoToAddressClick(wr, wr.Editors[index]);
          };
          line->OnChange = [&wr = w, index](gui::Control&) { UrlChanged(wr.Editors[index]); };
        } else {
          gui::SetToolTip(*button, FormatText("Generate %s", {field.Name()}));
          button->OnClick = [&wr = w, index](gui::Control&) {
            GeneratePasswordClick(wr, wr.Editors[index]);
          };
          CopyThroughOnePasteClipboard(*line);
          gui::CheckBox* show = gui::NewCheckBox(*page, FormatText("Show %s", {field.Name()}));
          // The check box sits under the edit, from y + 26 to y + 43, so the row's height grows
          // from 22 to 43.
          show->SetBounds(x, y + kRowHeight + 4, width, 17);
          entry.Extra = show;
          height += 17 + 4;
          const bool may_view = !w.ExistingRecord || Has("V");
          // Without right V on an existing record the value is not loaded into StoredValue, and
          // edit, check box and generator button are all locked. A new record has no such limit.
          if (w.ExistingRecord && !Has("V")) {
            show->SetEnabled(false);
            line->SetReadOnly(true);
            button->SetEnabled(false);
          } else if (Shell() != nullptr && Shell()->DefShowPassword() && Has("M")) {
            // Only sets the check mark; the ShowPasswordClick call at the end of Row does the
            // revealing.
            show->SetChecked(true);
          }
          if (may_view) {
            std::string clear;
            {
              // The block limits the bypass to this single read of the field.
              TFieldBypass bypass(field);
              clear = field.GetDisplayText();
            }
            entry.StoredValue = ProtectString(clear);
            std::fill(clear.begin(), clear.end(), '\0');
          }
          if (w.ExistingRecord) {
            // An existing record starts with the mask text in the edit, not the password.
            // ShowPasswordClick recognises this text and swaps in the stored value, so the mask
            // must stay the same constant in both places.
            line->SetText(kMaskedPassword);
          } else {
            const SecureBuffer value = UnprotectString(entry.StoredValue);
            line->SetText(std::string(value.view()));
          }
          show->OnClick = [&wr = w, index](gui::Control&) {
            ShowPasswordClick(wr, wr.Editors[index]);
          };
          // Wired after the text is set, so that filling the edit does not count as a password
          // change and move the expiry.
          line->OnChange = [&wr = w](gui::Control&) { PasswordChanged(wr); };
        }
      }
      break;
    }
    case kDataTypeDate: {
      if (kind == kKindCreated || kind == kKindModified) {
        gui::Edit* edit = AddEdit(x, width);
        edit->SetText(field.GetDisplayText());
        edit->SetReadOnly(true);
        editor = edit;
        break;
      }
      TDateTimePicker::Options options;
      options.show_none = true;
      TDateTimePicker* picker = NewDateTimePicker(*page, options);
      picker->SetBounds(x, y, 105, kRowHeight);
      picker->SetEnabled(!read_only);
      const double value = field.GetAsDateTime();
      // Zero stands for no date and shows as an unchecked picker; a stored date the picker refuses
      // ends up the same way.
      if (value == 0) {
        picker->SetChecked(false);
      } else {
        try {
          picker->SetDateTime(value);
        } catch (const std::exception&) {
          picker->SetChecked(false);
        }
      }
      editor = picker;
      if (kind == kKindExpires) {
        w.ExpiryPicker = picker;
        // A new record's expiry default is set once the stored value has been noted (below).
        expiry_default = !w.ExistingRecord && Shell() != nullptr && Shell()->DefExpTimeEnabled();
        gui::Label* in = gui::NewLabel(*page, "in:");
        in->SetAutoSize(true);
        in->SetPosition(x + 105 + 8, y + 4);
        gui::Edit* days = AddEdit(in->Left() + in->Width() + 8, 47);
        days->SetNumbersOnly(true);
        gui::Label* unit = gui::NewLabel(*page, "days");
        unit->SetAutoSize(true);
        unit->SetPosition(days->Left() + days->Width() + 8, y + 4);
        TUpDown* spin =
            NewUpDown(*page, up_down::kSetBuddyInt | up_down::kAlignRight | up_down::kArrowKeys);
        spin->SetBuddy(days);
        spin->SetMin(0);
        spin->SetMax(32000);
        // ExpiryChanged and DaysChanged reach the days edit and the spin through these two
        // members, so both must be set.
        entry.Companion = days;
        entry.Spin = spin;
        SetEditorTag(in, index);
        SetEditorTag(unit, index);
        SetEditorTag(spin, index);
        picker->OnChange = [&wr = w, index](gui::Control&) {
          ExpiryChanged(wr, wr.Editors[index]);
        };
        days->OnChange = [&wr = w, index](gui::Control&) { DaysChanged(wr, wr.Editors[index]); };
      }
      break;
    }
    case kDataTypeInteger:
    case kDataTypeFloat: {
      gui::Edit* edit = AddEdit(x, 100);
      SetEditReadOnly(*edit, read_only, true);
      const bool is_float = type == kDataTypeFloat;
      gui::SetCharFilter(*edit, [is_float](char32_t c) { return NumberChar(c, is_float); });
      // A float spin must not write its integer position into the edit, so it goes without
      // kSetBuddyInt and steps the text through OnChanging.
      TUpDown* spin = NewUpDown(*page, (is_float ? 0 : up_down::kSetBuddyInt) |
                                           up_down::kAlignRight | up_down::kArrowKeys);
      spin->SetBuddy(edit);
      spin->SetMin(INT32_MIN);
      spin->SetMax(INT32_MAX);
      spin->SetEnabled(!read_only);
      // After the binding, which shows the spin's own position in the edit.
      edit->SetText(field.GetDisplayText());
      if (is_float) {
        spin->OnChanging = [&wr = w, index](TUpDown&, int old_position, int new_position,
                                            bool& allow) {
          // The spin serves only to tell the direction: 5 to 6 adds 1, 5 to 4 subtracts 1.
          // Refusing the change keeps its position where it was, so it never runs into an end of
          // its range.
          StepFloatEditor(wr.Editors[index], new_position >= old_position ? 1 : -1);
          allow = false;
        };
      }
      entry.Spin = spin;
      SetEditorTag(spin, index);
      editor = edit;
      break;
    }
    case kDataTypeCheckbox: {
      // Moves boxes closer together. A first box at 11 leaves y at 11 + 13 + 8 = 32, and the next
      // one moves up to 28, directly below the 17 high first.
      if (page_has_controls) y -= 4;
      gui::CheckBox* box = gui::NewCheckBox(*page, field.Name());
      box->SetPosition(kLeft, y);
      box->SetSize(box->TextExtent(field.Name()).width + 24, 17);
      box->SetChecked(field.GetAsBoolean());
      box->SetEnabled(!read_only);
      editor = box;
      height = 17 - 4;
      break;
    }
    default:
      // A type without an editor keeps its label and takes up space, but adds no entry, so the
      // indexes of later rows stay in step with w.Editors.
      y += (label != nullptr ? label->Height() : 13) + 4;
      return;
  }
  page_has_controls = true;
  y += height;
  entry.Editor = editor;
  // Notes what the editor shows before the user touches it. A password is excepted, since its edit
  // may hold only the mask.
  if (!(type == kDataTypeString && kind == kKindPassword)) {
    entry.Shown = EditorShownState(entry, type);
  }
  // Must follow the line that notes Shown; otherwise the default date would be taken for the state
  // the field started with.
  if (expiry_default) w.ExpiryPicker->SetDateTime(Today() + Shell()->DefExpTime());
  // The first editor on each page that is not a created, modified or modified-by field takes the
  // page's focus.
  if (w.PageFocus[static_cast<size_t>(page_index)] == nullptr && kind != kKindCreated &&
      kind != kKindModified && kind != kKindModifiedBy) {
    w.PageFocus[static_cast<size_t>(page_index)] = editor;
  }
  // The first field that is neither a password nor a modified-by field becomes the title editor.
  // The caption follows it only if it is a string; otherwise TitleFieldName stays empty.
  if (w.TitleEditor == nullptr && kind != kKindPassword && kind != kKindModifiedBy) {
    w.TitleEditor = editor;
    if (type == kDataTypeString) {
      w.TitleFieldName = field.Name();
      WireTitle(w, *editor);
    }
  }
  SetEditorTag(label, index);
  SetEditorTag(editor, index);
  SetEditorTag(entry.Companion, index);
  SetEditorTag(entry.Extra, index);
  w.Editors.push_back(std::move(entry));
  // The handlers that also run once while the window is built.
  TFieldEditorRec& placed = w.Editors.back();
  if (type == kDataTypeString && kind == kKindUrl) UrlChanged(placed);
  // If the check box was set by default, this reveals an existing record's password and logs the
  // view while the window is being built.
  if (type == kDataTypeString && kind == kKindPassword) ShowPasswordClick(w, placed);
  if (type == kDataTypeDate && kind == kKindExpires) ExpiryChanged(w, placed);
  y += 8;
}

}  // namespace

// Decides by the text before the first colon, ignoring case. "HTTPS:" passes, while "file:" and a
// drive path such as "C:\x" with the scheme "c" are refused. "host:8080" is refused too, since
// "host" is taken as the scheme.
bool IsOpenableAddress(std::string_view text) {
  const std::string_view t = TrimAscii(text);
  const size_t colon = t.find(':');
  if (colon == std::string_view::npos) {
    // No scheme: a web address, unless it looks like a path.
    return !t.empty() && t.front() != '/' && t.front() != '\\' && t.front() != '~' &&
           t.front() != '.';
  }
  const std::string scheme = AnsiLowerCase(t.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto";
}

// Counts whole calendar days, dropping the time of day: 100.9 seen from 98.2 gives 2. Past dates
// give 0, and the cap is applied before the cast, since converting a larger double to int32_t is
// undefined.
int32_t DaysUntil(double date, double today) {
  const double days = std::floor(date) - std::floor(today);
  return days > 0 ? static_cast<int32_t>(std::min(days, 2147483647.0)) : 0;
}

// Plans the pages, lays out a row per planned field, then sizes the window around the result. A
// record without a field list builds nothing. Editors point at the record's fields, so the record
// must live as long as they are used.
void BuildFieldEditors(RecordWindow& w, TPwdPassword& record) {
  w.Record = &record;
  TPwdFieldsList* fields = record.GetFields();
  if (fields == nullptr) return;
  const TFieldLayoutPlan plan =
      PlanFieldLayout(PlanFieldsOf(*fields), static_cast<int32_t>(fields->GroupNames().size()));
  w.SinglePage = plan.SinglePage;
  w.Form->SetHelpContext(w.ExistingRecord ? kHelpExistingRecord : kHelpNewRecord);
  const bool read_only =
      !(record.HasRight("U", true) || (!w.ExistingRecord && record.HasRight("I", true)));
  w.CanModifyFiles = !read_only && record.HasRight("L", true);
  w.CanExtractFiles = record.HasRight("S", true);

  RowBuilder rows{w, record};
  rows.read_only = read_only;
  rows.icon_box_field = plan.IconBoxField;
  // One label width for all pages: the widest field name plus 16, but at least 100, so the editors
  // start at the same x on every page.
  for (int32_t i = 0; i < fields->Count(); ++i) {
    const int text = w.Form->TextExtent(fields->GetItem(i)->Name() + ":").width + 16;
    rows.label_width = std::max(rows.label_width, text);
  }
  w.Editors.clear();
  w.Editors.reserve(static_cast<size_t>(fields->Count()));
  int tallest = 0;
  for (const TPlannedPage& planned : plan.Pages) {
    rows.page = w.Pages->AddPage(fields->GroupNames()[static_cast<size_t>(planned.Section)]);
    rows.page_index = w.Pages->PageCount() - 1;
    // Row indexes PageFocus by page_index, so the page's slot must exist before its rows are laid
    // out.
    w.PageFocus.push_back(nullptr);
    rows.y = 11;
    rows.page_has_controls = false;
    for (const int32_t f : planned.Fields) rows.Row(*fields->GetItem(f), f);
    rows.y += 2;
    tallest = std::max(tallest, rows.y);
  }
  // With no string title to follow, an existing record gets a fixed caption.
  if (w.TitleFieldName.empty() && w.ExistingRecord) w.Form->SetCaption("Record properties");

  BuildFilesPage(w);
  // The page area: the label column, the editor and the margins, as high as the tallest page.
  const int display_width = rows.label_width + kEditorWidth + 16;
  // The tab control's own frame around a page: the border and the row of tabs.
  const int frame_x = 8;
  const int frame_y = 30;
  // With labels 100 wide the control becomes 100 + 350 + 16 + 8 = 474 wide. A tallest page under
  // 120 still gives 120 + 30 = 150 in height.
  w.Pages->SetSize(display_width + frame_x, std::max(tallest, 120) + frame_y);
  const int right = w.Pages->Left() + w.Pages->Width();
  const int top = w.Pages->Top() + w.Pages->Height() + 10;
  // Cancel ends at the right edge of the tab control and OK stands 8 to its left, both 75 wide.
  w.CancelButton->SetPosition(right - 75, top);
  w.OkButton->SetPosition(right - 75 - 8 - 75, top);
  w.Form->SetClientSize(right + 7, top + 23 + 7);
  // Needs the final size of the tab control, so it comes after the layout above, unlike
  // BuildFilesPage.
  FitFilesPage(w);
  UpdateFilesCaption(w);
  PrepareDialog(*w.Form, true);
}

// Switches the password between hidden and readable. The stored value is fetched only while the
// edit still holds the mask, so text the user typed is not overwritten and a second reveal is not
// logged again.
void ShowPasswordClick(RecordWindow& w, TFieldEditorRec& entry) {
  auto* show = static_cast<gui::CheckBox*>(entry.Extra);
  auto* edit = static_cast<gui::Edit*>(entry.Editor);
  if (show->Checked()) {
    if (edit->Text() == kMaskedPassword) {
      TPwdBase* base = w.Record != nullptr ? w.Record->GetBase() : nullptr;
      // The view has to be logged before the value is shown. If logging fails, the check box goes
      // back and the mask stays.
      if (base != nullptr &&
          !LogUserAction(*base, kLogActionViewPassword, &w.Record->Guid(), entry.FieldId)) {
        show->SetChecked(false);
        return;
      }
      const SecureBuffer value = UnprotectString(entry.StoredValue);
      // Revealing the stored value is no change of the password.
      auto handler = std::move(edit->OnChange);
      edit->SetText(std::string(value.view()));
      edit->OnChange = std::move(handler);
    }
    edit->SetPassword(false);
  } else {
    // Hides only the display; a value already revealed stays in the edit.
    edit->SetPassword(true);
  }
}

void GeneratePasswordClick(RecordWindow& w, TFieldEditorRec& entry) {
  std::unique_ptr<TPwdGeneratorDialog> dialog;
  {
    // The busy state covers building the dialog and ends before the dialog is shown.
    BusyScope busy;
    dialog = ShowPasswordGenerator(nullptr);
  }
  auto* edit = static_cast<gui::Edit*>(entry.Editor);
  const int result = dialog->Form->ShowModal();
  // The password edit has the focus again, not "...": Enter then means OK, not the generator.
  w.Form->SetActiveControl(edit);
  if (result != gui::kModalOk) return;
  // Replaces the mask as well, so a later ShowPasswordClick keeps the generated text. The edit's
  // OnChange also gives PasswordChanged the chance to renew an expired date.
  edit->SetText(dialog->PasswordEdit->Text());
  // A disabled check box means the old password could not be viewed. The generated one replaces
  // it, so viewing and editing are unlocked.
  if (entry.Extra != nullptr && !entry.Extra->Enabled()) {
    entry.Extra->SetEnabled(true);
    SetEditReadOnly(*edit, false, false);
  }
}

void GoToAddressClick(RecordWindow& w, TFieldEditorRec& entry) {
  const std::string text(TrimAscii(entry.Editor->Text()));
  // The same test as in UrlChanged, after the same trimming.
  if (text.empty() || text == kUrlPrefix) return;
  // The field's text is handed to the desktop to open, so paths and other schemes are stopped here
  // with a message.
  if (!IsOpenableAddress(text)) {
    MsgBox("Only web and mail addresses can be opened from a record.", MB_ICONERROR);
    return;
  }
  BusyScope busy;
  if (w.Record != nullptr) gui::SharedRunState().PreferredItemGuid = w.Record->Guid();
  (void)OpenDocument(text);
}

void EditMultilineClick(RecordWindow& w, TFieldEditorRec& entry) {
  std::unique_ptr<TEditDescriptionWindow> editor = EditDescriptionWindow(nullptr);
  // The form's caption is a format: "Edit %s" becomes "Edit Notes" for a field named Notes.
  editor->Form->SetCaption(FormatText(editor->Form->Caption(), {entry.Field->Name()}));
  editor->Memo->SetText(entry.Editor->Text());
  // Registered only while the modal loop runs, so that other code can find and close the editor.
  // Should ShowModal throw, the editor's destructor clears the pointer.
  SetDescriptionEditorWindow(editor->Form.get());
  const int result = editor->Form->ShowModal();
  SetDescriptionEditorWindow(nullptr);
  // The field has the focus again, not "Edit...".
  w.Form->SetActiveControl(entry.Editor);
  // With any result other than OK the field keeps its text.
  if (result == gui::kModalOk) entry.Editor->SetText(editor->Memo->Text());
}

// Adds delta to the number in the edit. An empty or unreadable text counts as 0, so a step up
// gives 1; "2.5" becomes "3.5".
void StepFloatEditor(TFieldEditorRec& entry, int delta) {
  double value = 0;
  const char separator = UserFormatSettings().DecimalSeparator;
  if (!TryStrToFloat(entry.Editor->Text(), value, separator)) value = 0;
  entry.Editor->SetText(FloatToStr(value + delta, separator));
}

}  // namespace pelorin
