#pragma once

namespace pelorin {

namespace gui {
class Edit;
}

// The edit's copies of its clear text go to the shell's one-paste clipboard (one paste, withdrawn
// after the copy time, marked as a secret) instead of the plain clipboard; a copy that fails is
// shown in the error box. For the edits that show a password: the generator's, the record
// window's with "Show %s" on.
void CopyThroughOnePasteClipboard(gui::Edit& edit);

}  // namespace pelorin
