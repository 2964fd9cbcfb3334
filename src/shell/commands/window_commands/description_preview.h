#pragma once

namespace pelorin::shell {

class TMainForm;

// "Description preview": the check mark flips, the panel and its splitter follow it, and the
// preview is made again for the selected record.
void ToggleDescriptionPreview(TMainForm& mf);
// On every selection change of the list: when the selected record is another than the one
// described, the action states, the "Extract file" entries and (with the preview on) the panel's
// text are made for it.
void UpdateDescriptionPreview(TMainForm& mf);

// The "Extract file" entries of the described record: the record's attachments sorted by name
// (case ignored), the first ten of them, each as its name (cut after 40 characters) and size.
// All hidden without a record, without attachments or without right "S" on the record.
void UpdateAttachmentEntries(TMainForm& mf);
// Entry `index`: writes that one attachment into a folder the user picks.
void ExtractFileEntry(TMainForm& mf, int index);
// "Extract all files": every attachment of the selected record.
void ExtractAllFiles(TMainForm& mf);

}  // namespace pelorin::shell
