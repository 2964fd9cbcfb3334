#pragma once

namespace pelorin::shell {

// Hides every visible window of the program, once per request: each keeps in its tag the window
// that followed it in the stacking order (1 for none), for the restore. A second call before
// the restore does nothing; windows that were not visible keep their tags.
void HideAllForms();
// The restore: shows every window whose tag is set again, without activating it, in the order
// the tags give, clears the tags and both flags.
void RestoreHiddenForms();

// Ends every open secondary window (every window but the main window, the last made first)
// whose modal result is still 0: the record window and its description editor with OK (1) so
// that their edits are kept, the others with Cancel (2). The windows close when their own modal
// runs next look at the result. True when at least one window got a result.
bool CloseSecondaryWindows();

}  // namespace pelorin::shell
