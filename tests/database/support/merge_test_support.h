#pragma once

// Helpers of the merge tests: a small sample database, a second copy of it with the same GUIDs
// and log, dating log entries, the expected report, and the tree and log as text.

#include <sstream>
#include <string>

#include "database/support/model_test_support.h"
#include "database/transfer/merge_databases.h"

namespace pelorin::merge_testing {

using namespace model_testing;

class MergeTest : public ModelTest {};

inline void DumpItem(std::ostringstream& out, TPwdItem& item, int depth) {
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << (item.IsFolder() ? "F " : "R ")
      << GuidToString(item.Guid());
  if (item.IsFolder()) {
    auto& folder = static_cast<TPwdFolder&>(item);
    out << " '" << folder.Name() << "'\n";
    for (TPwdItem* child : folder.GetItems()->Items()) DumpItem(out, *child, depth + 1);
    return;
  }
  auto& record = static_cast<TPwdPassword&>(item);
  for (int32_t id : {0, 2, 4, 8}) out << " [" << id << "=" << Text(record, id) << "]";
  out << "\n";
}

inline std::string Dump(TPwdBase& base) {
  std::ostringstream out;
  DumpItem(out, base, 0);
  return out.str();
}

// The log as text, one line per entry; entries of the action `without` are left out.
inline std::string DumpLog(TPwdBase& base, int without = -1) {
  std::ostringstream out;
  TPwdBaseChangesLog& log = base.ChangesLog();
  for (int32_t i = 0; i < log.Count(); ++i) {
    const TPwdBaseChangeRec& rec = log.GetItem(i);
    if (rec.Action == without) continue;
    out << GuidToString(rec.TransactionGuid) << " " << GuidToString(rec.ItemGuid) << " "
        << int(rec.Action) << " " << rec.FieldId << " '" << OldValue(rec) << "' '" << NewValue(rec)
        << "'\n";
  }
  return out.str();
}

inline int CountOfAction(TPwdBase& base, int action) {
  int count = 0;
  for (int32_t i = 0; i < base.ChangesLog().Count(); ++i)
    count += base.ChangesLog().GetItem(i).Action == action ? 1 : 0;
  return count;
}

// Mail/ (Bank, Shop), Work/ (Wiki)
inline std::unique_ptr<TPwdBase> Sample() {
  auto base = NewOpenBase();
  TPwdFolder* mail = AddFolder(*base, "Mail");
  AddRecord(*mail, {{0, "Bank"}, {2, "ann"}, {8, "s3cret"}});
  AddRecord(*mail, {{0, "Shop"}, {8, "pw"}});
  TPwdFolder* work = AddFolder(*base, "Work");
  AddRecord(*work, {{0, "Wiki"}});
  base->UndoList().Clear();
  base->SetModified(false);
  return base;
}

// A second copy of the database: the same tree (same GUIDs) and the same change log.
inline std::unique_ptr<TPwdBase> CopyOf(TPwdBase& base) {
  auto copy = LoadTree(SaveTree(base), kPassword);
  TPwdBaseChangesLog& from = base.ChangesLog();
  for (int32_t i = 0; i < from.Count(); ++i) copy->ChangesLog().Add() = from.GetItem(i);
  copy->SetGuid(base.Guid());
  copy->SetModified(false);
  return copy;
}

// Dates the log entries from `from` on one minute apart, starting at `start` minutes.
inline void Stamp(TPwdBase& base, int32_t from, int start) {
  TPwdBaseChangesLog& log = base.ChangesLog();
  for (int32_t i = from; i < log.Count(); ++i)
    log.GetItem(i).Date = 46000.0 + (start + i - from) / 1440.0;
}

inline std::string Report(int inserted, int updated, int deleted, int denied) {
  return "Items inserted:\t" + std::to_string(inserted) + "\r\nItems updated:\t" +
         std::to_string(updated) + "\r\nItems deleted:\t" + std::to_string(deleted) +
         "\r\nAccess denied:\t" + std::to_string(denied) + "\r\n";
}

}  // namespace pelorin::merge_testing
