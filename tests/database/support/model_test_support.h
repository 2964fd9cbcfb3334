#pragma once

// Helpers shared by the tests of the item tree, the fields and the records: a fixed locale,
// building trees, and writing and reading a tree through the container.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/attachments/icon_list.h"
#include "database/changes/change_log.h"
#include "database/changes/undo_list.h"
#include "database/file/pwd_base.h"
#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/users/pwd_users.h"

namespace pelorin::model_testing {

inline const std::string kCipherIds(1, '\x09');
inline const std::string kPassword = "model password";

// Day-month-year with "." as decimal separator unless a test asks otherwise.
inline TFormatSettings TestFormat(char decimal = '.') {
  TFormatSettings fs;
  fs.DecimalSeparator = decimal;
  fs.DateSeparator = '/';
  fs.TimeSeparator = ':';
  fs.DateOrder = TFormatSettings::TDateOrder::DMY;
  return fs;
}

// Every model test runs with the same locale and the registered cipher.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDefaultCryptAlgorithms();
    SetUserFormatSettings(TestFormat());
  }
  void TearDown() override { SetUserFormatSettings(TestFormat()); }
};

inline std::string Bytes(const TStdMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Bytes().data()), s.Bytes().size());
}

// A new database that is open (has a password), so that changes are logged and undone.
inline std::unique_ptr<TPwdBase> NewOpenBase() {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(kPassword);
  return base;
}

// A database user (not a group) with the rights of its own.
inline TPwdBaseUser* AddDatabaseUser(TPwdBase& base, const std::string& name,
                                     const std::string& rights) {
  TPwdBaseUser* user = base.Users().AddNew();
  user->SetName(name);
  user->SetKind(kUserKindDatabaseUser);
  user->SetRights(rights);
  return user;
}

inline TPwdFolder* AddFolder(TPwdFolder& parent, const std::string& name) {
  auto* folder =
      static_cast<TPwdFolder*>(parent.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
  folder->SetName(name);
  folder->Post();
  return folder;
}

// The first folder of that name directly in `parent`, or nullptr.
inline TPwdFolder* ChildFolder(TPwdFolder& parent, const std::string& name) {
  for (TPwdItem* item : parent.GetItems()->Items()) {
    auto* sub = dynamic_cast<TPwdFolder*>(item);
    if (sub != nullptr && sub->Name() == name) return sub;
  }
  return nullptr;
}

// The records directly in the folder.
inline int RecordCount(TPwdFolder& folder) {
  int count = 0;
  for (TPwdItem* item : folder.GetItems()->Items()) count += item->IsFolder() ? 0 : 1;
  return count;
}

// A posted record with the given texts by field id (through SetAsText).
inline TPwdPassword* AddRecord(TPwdFolder& folder,
                               std::initializer_list<std::pair<int32_t, std::string>> values) {
  auto* record =
      static_cast<TPwdPassword*>(folder.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  TPwdFieldsList* fields = record->GetFields();
  for (const auto& [id, text] : values) {
    TPwdField* field = fields->FindById(id);
    EXPECT_NE(field, nullptr) << "no field " << id;
    if (field != nullptr) field->SetAsText(text);
  }
  record->Post();
  return record;
}

inline std::string Text(TPwdPassword& record, int32_t id) {
  TPwdFieldsList* fields = record.GetFields();
  TPwdField* field = fields->FindById(id);
  if (field == nullptr) return "<no field>";
  TFieldBypass bypass(*field);
  return field->GetDisplayText();
}

inline std::string TextByName(TPwdPassword& record, const std::string& name) {
  TPwdFieldsList* fields = record.GetFields();
  TPwdField* field = fields->FindByName(name);
  if (field == nullptr) return "<no field>";
  TFieldBypass bypass(*field);
  return field->GetDisplayText();
}

inline void SetText(TPwdPassword& record, int32_t id, const std::string& text) {
  record.Edit();
  record.GetFields()->FindById(id)->SetAsText(text);
  record.Post();
}

// The tree written through a container with a plain section.
inline std::string SaveTree(TPwdBase& base, const std::string& password = kPassword) {
  TStdMemoryStream out;
  TCryptStream container(out, password, kCipherIds, true);
  base.SaveTree(container);
  container.Finish();
  return Bytes(out);
}

// A database read from such bytes, as a file of the given version would be read.
inline std::unique_ptr<TPwdBase> LoadTree(const std::string& bytes, const std::string& password,
                                          uint16_t major = kPwdBaseVersionMajor,
                                          uint16_t version = kPwdBaseVersion,
                                          uint32_t options = 0) {
  auto base = std::make_unique<TPwdBase>();
  if (!password.empty()) base->SetPassword(password);
  base->SetOptions(options);
  base->SetVersionMajor(major);
  base->SetVersion(version);
  TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  TCryptStream container(in, password, "", true);
  base->LoadTree(container);
  return base;
}

// The plain and the encrypted values of a container, each as one byte sequence.
inline std::pair<std::string, std::string> SplitSequences(const std::string& bytes,
                                                          const std::string& password = kPassword) {
  TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  TCryptStream c(in, password, "", true);
  std::string plain, encrypted;
  uint8_t byte;
  try {
    for (;;) {
      c.ReadData(&byte, 1, true);
      plain.push_back(static_cast<char>(byte));
    }
  } catch (const EReadError&) {
  }
  try {
    for (;;) {
      c.ReadData(&byte, 1, false);
      encrypted.push_back(static_cast<char>(byte));
    }
  } catch (const EReadError&) {
  }
  return {plain, encrypted};
}

// A container holding the two sequences as they are.
inline std::string JoinSequences(const std::string& plain, const std::string& encrypted,
                                 const std::string& password = kPassword) {
  TStdMemoryStream out;
  TCryptStream c(out, password, kCipherIds, true);
  c.WriteData(plain.data(), static_cast<int32_t>(plain.size()), true);
  c.WriteData(encrypted.data(), static_cast<int32_t>(encrypted.size()), false);
  c.Finish();
  return Bytes(out);
}

inline TPwdFolder* FolderAt(TPwdFolder& folder, int32_t index) {
  TPwdItem* item = folder.GetItems()->GetItem(index);
  EXPECT_TRUE(item->IsFolder());
  return static_cast<TPwdFolder*>(item);
}

inline TPwdPassword* RecordAt(TPwdFolder& folder, int32_t index) {
  TPwdItem* item = folder.GetItems()->GetItem(index);
  EXPECT_FALSE(item->IsFolder());
  return static_cast<TPwdPassword*>(item);
}

inline std::string OldValue(const TPwdBaseChangeRec& rec) {
  return std::string(rec.GetOldValue().view());
}
inline std::string NewValue(const TPwdBaseChangeRec& rec) {
  return std::string(rec.GetNewValue().view());
}

}  // namespace pelorin::model_testing
