#pragma once

namespace pelorin {
class SecureBuffer;
class TPwdPassword;
}  // namespace pelorin

namespace pelorin::gui {
class TreeNode;
}

namespace pelorin::shell {

class SearchMatcher;
class TMainForm;

// Whether the display text of one of the record's fields matches, as the session sees it
// (a password only with the rights "V" and "M", otherwise "******"; "Modified by" as the
// user's name). `scratch` holds each decrypted value in turn and is wiped on reuse.
bool RecordMatches(TPwdPassword& record, const SearchMatcher& matcher, SecureBuffer& scratch);

// Walks the tree from `start` (nullptr: every database from the first root) depth first for
// the next folder name or record that matches SearchState().SearchText, after the last hit.
// A hit is selected (the folder in the tree, a record in the list as well) and noted as the
// last hit; true then. The last hit's record is dropped when the walk leaves its folder
// without meeting it (deleted, moved or hidden meanwhile), and the whole position at a walk
// without a hit, so that the next walk starts from the beginning.
bool SearchTree(TMainForm& mf, gui::TreeNode* start);

}  // namespace pelorin::shell
