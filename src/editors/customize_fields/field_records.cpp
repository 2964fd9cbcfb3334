/*
 * Implements the rules for field records and sections without any user interface. Records are kept
 * sorted by Group, the index of their section, and then by Order; functions that move or delete
 * sections renumber Group and sort again, while the field functions change a single record or a
 * pair. Two further checks decide whether a type change needs a question and whether a default
 * value fits its type.
 */
#include "editors/customize_fields/field_records.h"

#include <algorithm>
#include <exception>

#include "database/items/fields.h"
#include "platform/text_time/text.h"

namespace pelorin {

bool TPwdFieldRec::IsSystemField() const { return Kind >= kFirstSystemKind; }

void SortFieldsByGroup(TPwdFieldRecs& fields) {
  // Records with equal Group and Order may come out in either sequence, since std::sort is not
  // stable.
  std::sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
    if (a->Group != b->Group) return a->Group < b->Group;
    return a->Order < b->Order;
  });
}

int MoveFieldRec(TPwdFieldRecs& fields, int index, int step) {
  const int other = index + step;
  // A move past either end changes nothing and returns the old index: index 0 with step -1 would
  // give -1.
  if (index < 0 || other < 0 || static_cast<size_t>(index) >= fields.size() ||
      static_cast<size_t>(other) >= fields.size()) {
    return index;
  }
  TPwdFieldRec& record = *fields[static_cast<size_t>(index)];
  TPwdFieldRec& neighbour = *fields[static_cast<size_t>(other)];
  std::swap(record.Order, neighbour.Order);
  // The neighbour keeps its section and the moved record joins it: a field of section 1 moved up
  // past one of section 0 now belongs to section 0.
  record.Group = neighbour.Group;
  std::swap(fields[static_cast<size_t>(index)], fields[static_cast<size_t>(other)]);
  return other;
}

void SetFieldSection(TPwdFieldRecs& fields, TPwdFieldRec& record, std::optional<int> section) {
  // 255 stands for no section.
  const uint8_t group = section ? static_cast<uint8_t>(*section) : uint8_t{255};
  if (group != record.Group) {
    // In a sorted list the first match from the end is the section's last field. If its Order is
    // 4, the record gets 5 and sorts behind it. In an empty section the record keeps its Order.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
      if ((*it)->Group == group && it->get() != &record) {
        record.Order = (*it)->Order + 1;
        break;
      }
    }
  }
  record.Group = group;
}

std::optional<int> DeleteSection(TPwdFieldRecs& fields, std::vector<std::string>& sections,
                                 int index) {
  if (index < 0 || static_cast<size_t>(index) >= sections.size()) return std::nullopt;
  sections.erase(sections.begin() + index);
  std::optional<int> selected;
  // With sections A, B, C, deleting B gives 1: fields of C go from 2 to 1 and those of B stay at
  // 1, so they join C. Deleting C also gives 1, and its fields drop from 2 to 1 and join B.
  if (!sections.empty()) selected = std::min(index, static_cast<int>(sections.size()) - 1);
  for (auto& record : fields) {
    if (!selected) {
      record->Group = 0;
    } else if (record->Group > *selected) {
      --record->Group;
    }
  }
  SortFieldsByGroup(fields);
  return selected;
}

int MoveSection(TPwdFieldRecs& fields, std::vector<std::string>& sections, int index, int step) {
  const int other = index + step;
  if (index < 0 || other < 0 || static_cast<size_t>(index) >= sections.size() ||
      static_cast<size_t>(other) >= sections.size()) {
    return index;
  }
  std::swap(sections[static_cast<size_t>(index)], sections[static_cast<size_t>(other)]);
  // Fields follow their section: when sections 1 and 2 trade places, so do the Group values 1 and
  // 2.
  for (auto& record : fields) {
    if (record->Group == index) {
      record->Group = static_cast<uint8_t>(other);
    } else if (record->Group == other) {
      record->Group = static_cast<uint8_t>(index);
    }
  }
  SortFieldsByGroup(fields);
  return other;
}

bool TypeChangeNeedsQuestion(uint8_t former, uint8_t new_type) {
  // Every type can become a string without a question, and so can Integer become Float; Float to
  // Integer asks.
  if (former == 0 || new_type == former || new_type == kDataTypeString) return false;
  return !(former == kDataTypeInteger && new_type == kDataTypeFloat);
}

std::optional<std::string> CheckFieldDefault(uint8_t data_type, uint8_t kind,
                                             const std::string& default_value,
                                             std::string& predefined) {
  // Only a default that is not empty must be among the values; an empty one goes to the general
  // check below and leaves the list alone.
  if (data_type == kDataTypeString && kind == kKindPredefined && !default_value.empty()) {
    std::string kept;
    bool found = false;
    size_t start = 0;
    // Also handles the text after the last line break. Blank lines and a trailing '\r' are
    // dropped, so "a\r\n\r\nb" becomes "a\nb".
    while (start <= predefined.size()) {
      size_t end = predefined.find('\n', start);
      if (end == std::string::npos) end = predefined.size();
      std::string line = predefined.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!TrimAscii(line).empty()) {
        if (!kept.empty()) kept += "\n";
        kept += line;
        if (AnsiSameText(line, default_value)) found = true;
      }
      start = end + 1;
    }
    predefined = kept;
    if (!found) return std::string(kInvalidFieldValue);
    return std::nullopt;
  }
  try {
    // Called only for the exception it throws on a bad value, whose text becomes the error
    // message.
    static_cast<void>(NormalizeFieldValue(default_value, data_type));
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::string FieldTypeName(uint8_t data_type) { return std::string(DataTypeName(data_type)); }

}  // namespace pelorin
