#include "shell/customize/field_edits.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"

namespace pelorin::shell {

namespace {

// The id a field of the list carries in the working list.
int32_t EditId(int32_t id, bool own) { return own ? id : -id - 2; }

// Puts the modified flag to `earlier` OR what the work changed when the scope ends, on every
// path: field changes made before an error stay in memory and must not be lost unasked.
class ModifiedFlagScope {
 public:
  ModifiedFlagScope(TPwdBase& db, bool earlier) : db_(db), earlier_(earlier) {}
  ~ModifiedFlagScope() { db_.SetModified(earlier_ || db_.Modified()); }
  ModifiedFlagScope(const ModifiedFlagScope&) = delete;
  ModifiedFlagScope& operator=(const ModifiedFlagScope&) = delete;

 private:
  TPwdBase& db_;
  bool earlier_;
};

void ApplySections(TPwdFieldsList& list, const std::vector<std::string>& sections) {
  for (size_t i = 0; i < sections.size(); ++i) {
    list.SetGroupName(static_cast<int32_t>(i), sections[i]);
  }
  // Sections beyond the dialog's are removed, the last first.
  while (list.GroupNames().size() > sections.size()) {
    list.SetGroupName(static_cast<int32_t>(list.GroupNames().size() - 1), "");
  }
}

void DeleteUnnamedFields(TPwdFieldsList& list, const std::vector<gui::TFieldEditRec>& edits) {
  std::set<int32_t> kept;
  for (const gui::TFieldEditRec& edit : edits) {
    if (edit.Id != -1) kept.insert(edit.Id);
  }
  for (int32_t i = list.Count() - 1; i >= 0; --i) {
    if (!kept.contains(list.GetItem(i)->Id())) list.Delete(i);
  }
}

}  // namespace

std::vector<gui::TFieldEditRec> FieldEditsOf(const TPwdFolder& folder) {
  std::vector<gui::TFieldEditRec> edits;
  TPwdFieldsList* list = folder.GetFields();
  if (list == nullptr) return edits;
  const bool own = folder.HasOwnFields();
  for (int32_t i = 0; i < list->Count(); ++i) {
    TPwdField& field = *list->GetItem(i);
    gui::TFieldEditRec edit;
    edit.Name = field.Name();
    edit.DataType = field.DataType();
    edit.Kind = field.Kind();
    edit.Id = EditId(field.Id(), own);
    edit.Order = field.Order();
    edit.Group = field.GetGroup();
    edit.Description = field.Description();
    edit.DefaultValue = field.GetDefaultValue();
    edit.PredefinedValues = field.PredefinedValues();
    edits.push_back(std::move(edit));
  }
  return edits;
}

std::vector<std::string> SectionNamesOf(const TPwdFolder& folder) {
  const TPwdFieldsList* list = folder.GetFields();
  return list != nullptr ? list->GroupNames() : std::vector<std::string>{};
}

bool ApplyFieldEdits(TPwdFolder& folder, const std::vector<gui::TFieldEditRec>& edits,
                     const std::vector<std::string>& sections) {
  TPwdBase& db = *folder.GetBase();
  const bool earlier = db.Modified();
  if (!folder.HasOwnFields()) folder.CreateOwnFields(2);
  ModifiedFlagScope flag(db, earlier);
  // From here the flag shows whether the dialog's result changed anything.
  db.SetModified(false);
  TPwdFieldsList& list = *folder.OwnFields();
  ApplySections(list, sections);
  DeleteUnnamedFields(list, edits);
  int32_t position = 0;
  for (const gui::TFieldEditRec& edit : edits) {
    TPwdField* field = nullptr;
    if (edit.Id == -1) {
      field = list.AddNew(edit.Name, edit.DataType, -1, edit.Kind);
    } else {
      field = list.FindById(edit.Id);
      if (field == nullptr) {
        ++position;  // another user's save took it meanwhile
        continue;
      }
      field->SetName(edit.Name);
      field->SetDataType(edit.DataType);
      field->SetKind(edit.Kind);
      if (edit.Id < -1) field->AssignNewId();
    }
    field->SetGroup(edit.Group);
    field->SetDescription(edit.Description);
    field->SetDefaultValue(edit.DefaultValue);
    field->SetPredefinedValues(edit.PredefinedValues);
    field->SetOrder(position++);
  }
  (void)folder.DropOwnFieldsIfSame();
  return db.Modified();
}

}  // namespace pelorin::shell
