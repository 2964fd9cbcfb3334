#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pelorin {

class TPwdPassword;
struct TAutoFillFieldsList;

// How the main window's record list comes back after a re-read of the tree.
enum class ListSelection : bool { kDrop = false, kKeep = true };

// Changes the stored web forms of a record that a browser request chose. For a database that
// other programs may write, under its exclusive lock (10 seconds): the tree is read again first
// and the record found anew by GUID ("Record was deleted by other user." when it is gone, and
// nothing is changed). Afterwards the database is saved with a backup copy when the change
// modified it, and unlocked. False when the change did not take place.
[[nodiscard]] bool ChangeStoredForms(TPwdPassword& record, ListSelection selection,
                                     const std::function<void(TPwdPassword& record)>& change);

// Where a stored form stands among its record's forms, taken while the form is alive: a re-read
// of the tree (or a form added to the record) frees or moves the forms, so the form is found
// again by its place and address instead of by its address in memory.
struct StoredFormRef {
  int32_t index = -1;  // -1: not one of the record's forms
  std::string url;
};
StoredFormRef StoredFormRefOf(TPwdPassword* record, const TAutoFillFieldsList* form);

// The stored form of `record` that the wizard's bindings go into: the one `target` names when the
// record still has it (same place, same address), else a new form added to the record.
TAutoFillFieldsList& BindingsTarget(TPwdPassword& record, const StoredFormRef& target);

}  // namespace pelorin
