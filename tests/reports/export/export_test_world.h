#pragma once

// A small database for the export tests, made through the engine: the root with the fields
// Title, Login and Note; its sub-folders A (with the sub-folder A1 of its own fields Name and
// Code) and B; one record in each folder, with values that need quoting and escaping.

#include <memory>
#include <string>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "database/support/model_test_support.h"

namespace pelorin::export_testing {

struct ExportWorld {
  std::unique_ptr<TPwdBase> base;
  TPwdFolder* a = nullptr;
  TPwdFolder* a1 = nullptr;
  TPwdFolder* b = nullptr;
  TPwdPassword* r1 = nullptr;
  TPwdPassword* ra = nullptr;
  TPwdPassword* rx = nullptr;
  TPwdPassword* rb = nullptr;

  ExportWorld() {
    using namespace model_testing;
    RegisterDefaultCryptAlgorithms();
    SetUserFormatSettings(TestFormat());
    base = NewOpenBase();
    TPwdBase& root = *base;
    root.CreateOwnFields(0);
    root.OwnFields()->AddNew("Title", kDataTypeString, 100, kKindRegular);
    root.OwnFields()->AddNew("Login", kDataTypeString, 101, kKindRegular);
    root.OwnFields()->AddNew("Note", kDataTypeString, 102, kKindMultiline);
    r1 = AddRecord(root, {{100, "Root one"}, {101, "a;b"}, {102, "x\r\ny"}});
    a = AddFolder(root, "A");
    ra = AddRecord(*a, {{100, "say \"hi\""}, {101, "back\\slash"}, {102, "cr\ronly"}});
    a1 = AddFolder(*a, "A1");
    a1->CreateOwnFields(0);
    a1->OwnFields()->AddNew("Name", kDataTypeString, 200, kKindRegular);
    a1->OwnFields()->AddNew("Code", kDataTypeString, 201, kKindRegular);
    rx = AddRecord(*a1, {{200, "n1"}, {201, "c,1"}});
    b = AddFolder(root, "B");
    rb = AddRecord(*b, {{100, "b1"}});
  }

  // The record list showing these records of the folder's, all of them when `all` (as a search
  // would), else the folder's own.
  void ShowRecords(TPwdFolder& folder, bool all) {
    TPwdFolder* shown = &folder;
    base->CollectRecords(
        [shown, all](TPwdPassword& record) { return all || record.GetParent() == shown; });
  }
};

}  // namespace pelorin::export_testing
