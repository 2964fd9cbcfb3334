#pragma once

// Helpers of the database file tests: a temporary folder per test, a database filled with one
// of everything, and a test-only writer of database files of any version, written gate by gate
// from the layout tables rather than from the loader.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/attachments/attachment_archive.h"
#include "database/engine_callbacks.h"
#include "database/file/database_file.h"
#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/layout_writer.h"
#include "database/support/model_test_support.h"
#include "platform/files/checked_io.h"

namespace pelorin::file_testing {

using namespace pelorin::model_testing;

inline const std::string kDbPassword = "file password";

// A fresh folder for one test, removed afterwards; warnings of the engine are collected.
class DatabaseFileTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-dbfile-XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    EngineRunState().MsgBoxProc = [this](const std::string& text, uint32_t) {
      messages_.push_back(text);
      return IDOK;
    };
  }
  void TearDown() override {
    EngineRunState().MsgBoxProc = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    ModelTest::TearDown();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Names in the folder, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string ReadFile(const std::string& path) { return ReadFileBytes(path, 1u << 30); }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    ASSERT_TRUE(fd.IsOpen());
    WriteAll(fd.Get(), bytes, path);
    fd.Close(path);
  }

  std::string dir_;
  std::vector<std::string> messages_;
};

// What an older file holds, by row of the body.
struct OldFileFixture {
  uint16_t major = 230;
  uint16_t minor = 0;
  bool nosig = false;
  TGuid guid{};  // header (full >= 23000) or row 10 (199 and up, below 23000)
  uint32_t saveCounter = 7;
  std::string name = "Old database";
  std::string description = "Described";
  bool requireLogon = true;
  bool logChanges = false;
  bool autoLogon = true;
  bool concurrent = false;
  bool logUserActions = true;
  std::string logServer = "log.example:12461";
  std::string logServerPassword = "log secret";
  std::string logServerCertificate = "CERT";
  std::string backupFolder = "/backups";
  uint32_t backupCopies = 4;
  uint32_t inactiveTimeout = 600;
  uint32_t options = kOptionRememberSortOrder;
  TreeFixture tree;
};

inline uint16_t FullOf(const OldFileFixture& f) {
  return static_cast<uint16_t>(f.major * 100 + (f.major >= 220 ? f.minor : 0));
}

// One database user in the layout of the file's version.
inline void WriteUsers(LayoutWriter& w, uint16_t major) {
  w.U32(1, false);
  w.Guid(TGuid{});
  w.Str("Default", false);
  w.Str("", false);
  w.Str("", false);
  w.Str("Default user rights", false);
  if (major >= 196) {
    w.U8(0, false);
    w.Str("", false);
  }
  if (major >= 218) w.U8(1, false);
  if (major >= 214) w.U32(0, false);
}

// A whole database file of the fixture's version.
inline std::string WriteOldFile(const OldFileFixture& f, const std::string& password) {
  const uint16_t full = FullOf(f);
  TStdMemoryStream out;
  if (f.nosig) {
    out.WriteBuffer("nosig", 5);
  } else {
    out.WriteBuffer(kDatabaseSignature, 6);
  }
  out.WriteValue<uint16_t>(f.major);
  if (f.major >= 220) out.WriteValue<uint16_t>(f.minor);
  if (full >= 23000) out.WriteBuffer(f.guid.bytes.data(), 16);
  if (full >= 22000) out.WriteValue<uint32_t>(f.saveCounter);
  {
    TCryptStream c(out, password, kCipherIds, true);
    c.SetLevel(f.major <= 210 ? 1 : 2);
    LayoutWriter w(c, f.major, full);
    w.Str(f.name, true);
    if (f.major >= 195) w.Str(f.description, true);
    if (f.major >= 160) {
      WriteUsers(w, f.major);
      w.U8(f.requireLogon, false);
      w.U32(0, false);  // change log
    }
    TreeFixture tree = f.tree;
    // Row 6 comes with the tree writer, rows 7 to 19 between it and the sort settings: the
    // tree is written in two parts here.
    if (f.major >= 160) w.FieldList(tree.rootFields);
    if (f.major >= 170) w.U8(f.logChanges, false);
    if (f.major >= 196) w.U8(f.autoLogon, false);
    if (f.major >= 198) w.U8(f.concurrent, false);
    if (f.major >= 199 && full < 23000) w.Guid(f.guid);
    if (f.major >= 215) {
      w.U8(f.logUserActions, false);
      w.Str(f.logServer, false);
      w.Str(f.logServerPassword, false);
      w.Str(f.logServerCertificate, false);
    }
    if (f.major >= 219) w.U32(0, false);  // icons
    if (full >= 22000) {
      w.Str(f.backupFolder, false);
      w.U32(f.backupCopies, false);
      w.U32(f.inactiveTimeout, false);
      w.U32(f.options, false);
      w.U32(static_cast<uint32_t>(tree.sortColumn), false);
      w.U8(tree.sortDescending ? 1 : 0, false);
    }
    const ListFixture effective = f.major < 180 ? DefaultListFixture() : tree.rootFields;
    w.ItemList(tree.items, effective, std::nullopt);
    c.Finish();
  }
  if (f.major >= 212) {
    // An empty attachment archive behind the container.
    TPwdBase empty;
    empty.Archive().SaveToFile(out, password, kCipherIds);
  }
  return Bytes(out);
}

}  // namespace pelorin::file_testing
