/*
 * Keeps the description panel and the "Extract file" entries in step with the selected record, and
 * passes attachments to the editor services for extraction. The described record is remembered in
 * the window's state as pointer and GUID, and a selection change that matches both does no work.
 * The entries store attachment GUIDs instead of pointers, so a click finds its file again among
 * the described record's current attachments.
 */
#include "shell/commands/window_commands/description_preview.h"

#include <algorithm>
#include <vector>

#include "database/attachments/record_attachments.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "gui/controls/edit.h"
#include "gui/controls/panel.h"
#include "gui/controls/splitter.h"
#include "gui/menus_keys/action.h"
#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "gui/text/text_utils.h"
#include "platform/text_time/text.h"
#include "shell/actions/update_actions.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

constexpr size_t kEntryNameLength = 40;

// The first `count` characters of UTF-8 text (whole characters).
std::string FirstCharacters(const std::string& text, size_t count, bool& cut) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. With a count of 2,
    // "aéb" is cut at byte 3, where the third character starts, which leaves "aé". A text of
    // exactly `count` characters comes back whole with `cut` false.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count) {
      cut = true;
      return text.substr(0, i);
    }
  }
  cut = false;
  return text;
}

// A name of 45 characters shows its first 40 and "...", then a tab and the size.
std::string EntryCaption(const TPwdFileAttach& file) {
  bool cut = false;
  std::string caption = FirstCharacters(file.Name, kEntryNameLength, cut);
  if (cut) caption += "...";
  return caption + "\t" + SizeToText(static_cast<int32_t>(file.Size));
}

// The record's attachments in name order when the session may extract them, else none.
std::vector<TPwdFileAttach*> ExtractableFiles(TPwdPassword* record) {
  std::vector<TPwdFileAttach*> files;
  if (record == nullptr || !record->HasFiles() || !record->HasRight("S", true)) return files;
  TPwdFilesList& list = record->GetFiles();
  // The pointers refer to the record's own items, so they must be used before the record or its
  // file list changes.
  for (int32_t i = 0; i < list.Count(); ++i) files.push_back(&list.GetItem(i));
  // Stable, so names that compare equal keep their order in the record.
  std::stable_sort(files.begin(), files.end(),
                   [](const TPwdFileAttach* a, const TPwdFileAttach* b) {
                     return AnsiCompareText(a->Name, b->Name) < 0;
                   });
  return files;
}

// Gives the selected record only while it is still the described one. The GUID is compared too,
// because after a reload another record may lie at the same address.
TPwdPassword* DescribedRecord(TMainForm& mf) {
  TPwdPassword* record = FirstSelectedRecord(mf);
  return record != nullptr && record == mf.State().DescriptionRecord &&
                 record->Guid() == mf.State().DescriptionRecordGuid
             ? record
             : nullptr;
}

void Extract(const std::vector<TPwdFileAttach*>& files) {
  gui::EditorServices* editors = gui::Services().editors;
  if (editors != nullptr && !files.empty()) editors->ExtractAttachments(files);
}

}  // namespace

void ToggleDescriptionPreview(TMainForm& mf) {
  const bool on = !mf.Ui().actDescriptionPreview->Checked();
  mf.Ui().actDescriptionPreview->SetChecked(on);
  mf.Ui().DescriptionPanel->SetVisible(on);
  mf.Ui().DescriptionSplitter->SetVisible(on);
  // Forgets the described record; otherwise the update below would return early for a record that
  // is still selected.
  mf.State().DescriptionRecord = nullptr;
  UpdateDescriptionPreview(mf);
}

void UpdateDescriptionPreview(TMainForm& mf) {
  TPwdPassword* record = FirstSelectedRecord(mf);
  if (record == mf.State().DescriptionRecord &&
      (record == nullptr || record->Guid() == mf.State().DescriptionRecordGuid)) {
    return;
  }
  // The state must be set before the entries are made: UpdateAttachmentEntries goes through
  // DescribedRecord, which compares the selection with it and would otherwise find no files.
  mf.State().DescriptionRecord = record;
  mf.State().DescriptionRecordGuid = record != nullptr ? record->Guid() : TGuid{};
  UpdateActions(mf);
  UpdateAttachmentEntries(mf);
  if (!mf.Ui().actDescriptionPreview->Checked()) return;
  // Stays empty without a record or a multiline field, which clears the panel.
  std::string text;
  if (record != nullptr) {
    TPwdFieldsList* fields = record->GetFields();
    if (TPwdField* multiline = fields != nullptr ? fields->FindByKind(kKindMultiline) : nullptr) {
      text = multiline->GetDisplayText();
    }
  }
  mf.Ui().DescriptionText->SetText(text);
}

void UpdateAttachmentEntries(TMainForm& mf) {
  const std::vector<TPwdFileAttach*> files = ExtractableFiles(DescribedRecord(mf));
  // The index ties together the entry, its stored GUID and the sorted file. With three files,
  // entries 0 to 2 are shown, and the later ones are hidden and their GUIDs reset. Files beyond
  // the last entry get none.
  for (size_t i = 0; i < mf.Ui().actExtractFileN.size(); ++i) {
    gui::Action* entry = mf.Ui().actExtractFileN[i];
    if (entry == nullptr) continue;
    if (i < files.size()) {
      entry->SetCaption(EntryCaption(*files[i]));
      mf.State().ExtractFileGuids[i] = files[i]->Guid;
    } else {
      mf.State().ExtractFileGuids[i] = TGuid{};
    }
    entry->SetVisible(i < files.size());
  }
}

void ExtractFileEntry(TMainForm& mf, int index) {
  if (index < 0 || static_cast<size_t>(index) >= mf.State().ExtractFileGuids.size()) return;
  const TGuid guid = mf.State().ExtractFileGuids[static_cast<size_t>(index)];
  // The list is built anew, so the right is asked again at the click. An attachment that is gone
  // matches nothing, and the command ends without effect.
  for (TPwdFileAttach* file : ExtractableFiles(DescribedRecord(mf))) {
    if (file->Guid == guid) {
      Extract({file});
      return;
    }
  }
}

void ExtractAllFiles(TMainForm& mf) {
  TPwdPassword* record = FirstSelectedRecord(mf);
  if (record == nullptr || !record->HasFiles()) return;
  std::vector<TPwdFileAttach*> files;
  TPwdFilesList& list = record->GetFiles();
  // Taken in the record's own order; the sorting by name serves the menu entries.
  for (int32_t i = 0; i < list.Count(); ++i) files.push_back(&list.GetItem(i));
  Extract(files);
}

}  // namespace pelorin::shell
