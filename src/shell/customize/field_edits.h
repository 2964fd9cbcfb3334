#pragma once

// The field definitions of a folder as the "Customize fields" dialog edits them, and the writing
// of the dialog's result back into the folder.

#include <string>
#include <vector>

#include "gui/services/editor_services.h"

namespace pelorin {
class TPwdFolder;
}

namespace pelorin::shell {

// One record per field of the folder's effective list, in list order. A folder without fields
// of its own gets the ids its copies will carry (-id - 2), so that the result can be applied
// after CreateOwnFields' copy.
std::vector<gui::TFieldEditRec> FieldEditsOf(const TPwdFolder& folder);
// The section names of the folder's effective list.
std::vector<std::string> SectionNamesOf(const TPwdFolder& folder);

// Writes the dialog's result into the folder (of an open database): a folder without fields of
// its own first gets a copy of the inherited ones; then the sections are renamed, appended or
// removed; fields no record names are deleted (before anything is added); each record updates
// its field (a copied field takes a new id) or adds one, and its position becomes the field's
// editing order; a list that ends equal to the parent's is dropped again. True when anything
// changed. The database's modified flag ends as it was before OR changed, also when an engine
// error ("Access denied.", "Invalid field value.") stops the work midway; the error passes on
// and what was done up to it stays.
[[nodiscard]] bool ApplyFieldEdits(TPwdFolder& folder, const std::vector<gui::TFieldEditRec>& edits,
                                   const std::vector<std::string>& sections);

}  // namespace pelorin::shell
