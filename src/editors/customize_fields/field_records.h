#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/services/editor_services.h"

namespace pelorin {

// The editable copy of one field definition in the "Customize fields" dialog (Id -1: added in
// this opening of the dialog; PredefinedValues one per line, "\n", a "\r" before it dropped).
struct TPwdFieldRec : gui::TFieldEditRec {
  bool IsSystemField() const;
};

using TPwdFieldRecs = std::vector<std::unique_ptr<TPwdFieldRec>>;

// Sorts by Group (unsigned), then Order (signed), ascending; records with equal keys may stand
// in any order afterwards.
void SortFieldsByGroup(TPwdFieldRecs& fields);

// Field "Up" (step -1) / "Down" (step +1): the record and its neighbour exchange their Order,
// the record takes the neighbour's Group and moves one place; no sort. Returns the record's new
// index (the same when it cannot move).
int MoveFieldRec(TPwdFieldRecs& fields, int index, int step);

// The field dialog's OK on a record: a new section puts it after the last record of that
// section (its Order one more; unchanged when the section has none); `section` is the chosen
// index, nullopt when none was chosen (stored as 255).
void SetFieldSection(TPwdFieldRecs& fields, TPwdFieldRec& record, std::optional<int> section);

// Section "Delete" of the section at `index`: removes the name, gives the new selection (the
// same index, or the new last one; nullopt when no section is left) and regroups the fields: a
// Group above the new selection loses 1, and with no section left every field goes to 0. Then
// SortFieldsByGroup.
std::optional<int> DeleteSection(TPwdFieldRecs& fields, std::vector<std::string>& sections,
                                 int index);

// Section "Up" / "Down": the section and its neighbour exchange names and fields; returns the
// neighbour's index (now selected). Then SortFieldsByGroup.
int MoveSection(TPwdFieldRecs& fields, std::vector<std::string>& sections, int index, int step);

// Whether choosing `new_type` for a stored field whose type was `former` (0: no warning due)
// must ask first: not for String, nor from Integer to Float.
bool TypeChangeNeedsQuestion(uint8_t former, uint8_t new_type);

// The field dialog's check of the default value. For a predefined-values String field with a
// default value, empty (or blank) lines are dropped from `predefined` and the default must be
// one of the lines (without regard to case); otherwise the default must fit the type. Returns
// the error text, or nothing.
std::optional<std::string> CheckFieldDefault(uint8_t data_type, uint8_t kind,
                                             const std::string& default_value,
                                             std::string& predefined);

// The type names of the fields list ("String" ... "Checkbox"; empty for other values).
std::string FieldTypeName(uint8_t data_type);

}  // namespace pelorin
