// The sort choice of a folder and sorting its records by a column.
#include "database/transfer/item_sort.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "crypto/secure_wipe.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "platform/memory/wiping_allocator.h"
#include "platform/text_time/text.h"

namespace pelorin {

// ---------------------------------------------------------------------------------------------
// The folder's sort choice

namespace {

void StoredSortChanged(TPwdFolder& folder) {
  TPwdBase* base = folder.GetBase();
  if (base != nullptr && (base->Options() & kOptionRememberSortOrder) != 0) {
    base->SetModified(true);
  }
}

}  // namespace

void TPwdFolder::SetSortColumn(int32_t fieldId) {
  int32_t* active = HasRight("U", true) ? &sortColumn_ : &sessionSortColumn_;
  activeSortColumn_ = active;
  TPwdField* field = nullptr;
  if (TPwdFieldsList* fields = GetFields()) {
    field = fields->FindById(fieldId);
    if (field == nullptr) field = fields->GetVisibleColumn(0);
  }
  sortFieldIndex_ = field != nullptr ? field->Index() : -1;
  const int32_t value = field != nullptr ? field->Id() : -1;
  if (*active != value) {
    *active = value;
    if (active == &sortColumn_) StoredSortChanged(*this);
  }
}

int32_t TPwdFolder::GetSortColumn() {
  if (activeSortColumn_ == nullptr) {
    // Every right holds while updating: the stored column is chosen, nothing marked modified.
    TPwdUpdateScope update(GetBase());
    SetSortColumn(sortColumn_);
  }
  return *activeSortColumn_;
}

void TPwdFolder::SetSortDescending(bool value) {
  bool* active = HasRight("U", true) ? &sortDescending_ : &sessionSortDescending_;
  activeSortDescending_ = active;
  if (*active != value) {
    *active = value;
    if (active == &sortDescending_) StoredSortChanged(*this);
  }
}

bool TPwdFolder::GetSortDescending() {
  if (activeSortDescending_ == nullptr) SetSortDescending(sortDescending_);
  return *activeSortDescending_;
}

void TPwdFolder::SortRecords(int32_t fieldId, uint8_t descending) {
  const bool down = descending == 255 ? GetSortDescending() : descending != 0;
  TPwdBase* base = GetBase();
  if (base != nullptr) SortRecordList(base->Records(), fieldId, down, *this);
}

// ---------------------------------------------------------------------------------------------
// Comparing records

namespace {

bool IsNumericType(uint8_t type) {
  return type == kDataTypeDate || type == kDataTypeInteger || type == kDataTypeFloat;
}

// The field at the sort index of the record's own effective list (bound to it), or none.
TPwdField* SortFieldOf(TPwdPassword& record, int32_t index) {
  TPwdFieldsList* fields = record.GetFields();
  if (fields == nullptr || index < 0 || index >= fields->Count()) return nullptr;
  return fields->GetItem(index);
}

double NumberOf(const TPwdField& field) {
  if (field.DataType() == kDataTypeInteger) return field.GetAsInteger();
  return field.GetAsFloat();  // dates and floats: the same 8 bytes
}

// A total order on doubles (a NaN before every number), so the sort never sees an
// inconsistent comparison.
int CompareNumbers(double a, double b) {
  if (a < b) return -1;
  if (b < a) return 1;
  const bool na = std::isnan(a), nb = std::isnan(b);
  return na == nb ? 0 : (na ? -1 : 1);
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Whether records compare by the sort field's type: it is numeric and the record's field at the
// index has that same type.
bool TypedKey(TPwdField* field, uint8_t sortType) {
  return field != nullptr && IsNumericType(sortType) && field->DataType() == sortType;
}

// Sort keys are decrypted values: they live in blocks that are wiped when given back.
struct TSortKey {
  double number = 0;
  WipingString text;
};

// The display text of a field as a sort key; the temporary copy is wiped.
void TakeText(WipingString& key, const TPwdField& field) {
  std::string text = field.GetDisplayText();
  key.assign(text);
  SecureZero(text.data(), text.size());
}

// Turns the text keys into collation keys (their byte order is AnsiCompareText's): one key per
// record instead of a collation per comparison. False when the texts stay (no locale rules).
bool CollationKeys(WipingVector<TSortKey>& keys) {
  WipingVector<WipingString> made(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!AnsiTextSortKey(keys[i].text, made[i])) return false;
  }
  for (size_t i = 0; i < keys.size(); ++i) keys[i].text.swap(made[i]);
  return true;
}

}  // namespace

int32_t CompareRecordsByColumn(TPwdFolder& folder, TPwdPassword& a, TPwdPassword& b) {
  const int32_t index = folder.SortFieldIndex();
  TPwdFieldsList* own = folder.GetFields();
  if (index < 0 || own == nullptr || index >= own->Count()) return 0;
  TPwdField* sortField = own->GetItem(index);
  const uint8_t sortType = sortField->DataType();
  TFieldBypass bypass(*sortField);
  TPwdField* fa = SortFieldOf(a, index);
  double numberA = 0;
  WipingString textA;
  const bool typedA = TypedKey(fa, sortType);
  if (fa != nullptr) {
    if (typedA) {
      numberA = NumberOf(*fa);
    } else {
      TakeText(textA, *fa);
    }
  }
  TPwdField* fb = SortFieldOf(b, index);  // binds b's list: read a's value first
  int result = 0;
  if (typedA && TypedKey(fb, sortType)) {
    result = CompareNumbers(numberA, NumberOf(*fb));
  } else {
    if (typedA) {
      // b's field is of another type, so it lies in another list: binding a's list again
      // leaves b's value in place.
      SortFieldOf(a, index);
      TakeText(textA, *fa);
    }
    WipingString textB;
    if (fb != nullptr) TakeText(textB, *fb);
    result = Sign(AnsiCompareText(textA, textB));
  }
  return folder.GetSortDescending() ? -result : result;
}

void SortRecordList(TPwdItemsList& list, int32_t fieldId, bool descending, TPwdFolder& folder) {
  folder.SetSortColumn(fieldId);
  folder.SetSortDescending(descending);
  const int32_t index = folder.SortFieldIndex();
  TPwdFieldsList* own = folder.GetFields();
  if (index < 0 || own == nullptr || index >= own->Count()) return;
  TPwdField* sortField = own->GetItem(index);
  const uint8_t sortType = sortField->DataType();
  const bool down = folder.GetSortDescending();

  // Each record's key is read once (one decryption per record); the comparisons then only look
  // at the keys.
  const auto& items = list.Items();
  const size_t n = items.size();
  WipingVector<TSortKey> keys(n);
  std::vector<TPwdField*> fields(n, nullptr);
  bool typed = IsNumericType(sortType);
  {
    TFieldBypass bypass(*sortField);  // restored even when reading a value fails
    for (size_t i = 0; i < n; ++i) {
      if (items[i]->ItemType() != kItemTypeRecord) continue;
      auto& record = static_cast<TPwdPassword&>(*items[i]);
      TPwdField* field = SortFieldOf(record, index);
      fields[i] = field;
      if (typed && !TypedKey(field, sortType)) {
        typed = false;
        // Mixed field lists: the records read so far get their texts too.
        for (size_t j = 0; j < i; ++j) {
          if (fields[j] == nullptr) continue;
          SortFieldOf(static_cast<TPwdPassword&>(*items[j]), index);
          TakeText(keys[j].text, *fields[j]);
        }
      }
      if (field == nullptr) continue;  // missing: empty text
      if (typed) {
        keys[i].number = NumberOf(*field);
      } else {
        TakeText(keys[i].text, *field);
      }
    }
  }

  std::vector<int32_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (typed) {
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
      int c =
          CompareNumbers(keys[static_cast<size_t>(x)].number, keys[static_cast<size_t>(y)].number);
      if (down) c = -c;
      return c != 0 ? c < 0 : x < y;
    });
  } else if (CollationKeys(keys)) {
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
      int c = keys[static_cast<size_t>(x)].text.compare(keys[static_cast<size_t>(y)].text);
      if (down) c = -c;
      return c != 0 ? c < 0 : x < y;
    });
  } else {
    std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
      int c = AnsiCompareText(keys[static_cast<size_t>(x)].text, keys[static_cast<size_t>(y)].text);
      if (down) c = -c;
      return c != 0 ? c < 0 : x < y;
    });
  }
  list.ApplyOrder(order);
}

}  // namespace pelorin
