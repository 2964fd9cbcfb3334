#pragma once

// Database folders of a test: files written as databases with a name, the folders put into
// DatabaseFolders, and the discovery's list freed afterwards.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "platform/settings/database_locations.h"
#include "shell/databases/database_discovery.h"
#include "support/offscreen_test.h"

namespace pelorin::shell::testing {

inline const std::string kTestPassword = "folder password";

// Writes a database file (a new one, or the next save of an existing one).
inline void WriteDatabase(const std::string& path, const std::string& name,
                          bool concurrent = false) {
  TPwdBase base;
  base.SetFileName(path);
  if (std::filesystem::exists(path)) {
    base.Open(kTestPassword);
  } else {
    base.SetPassword(kTestPassword);
  }
  base.SetName(name);
  base.SetConcurrentWrite(concurrent);
  base.Save();
  base.Close();
}

class DiscoveryTest : public pelorin::testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    folder_ = root_ + "/bases";
    ::mkdir(folder_.c_str(), 0700);
    DatabaseFolders() = {DatabaseFolder{folder_, false}};
  }
  void TearDown() override {
    FreeDiscovery();
    DatabaseFolders().clear();
    OffscreenTest::TearDown();
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  static std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (const auto& d : DatabaseList()) {
      names.push_back(d->Name());
    }
    return names;
  }
  static std::vector<int> ListedMarks() {
    std::vector<int> marks;
    for (const auto& d : DatabaseList()) {
      marks.push_back(static_cast<int>(GetScanMark(*d)));
    }
    return marks;
  }
  // A new open database of that name in the list (file "<name>.dat" in the folder, not
  // written).
  TPwdBase& AddOpenDatabase(const std::string& name) {
    auto owned = std::make_unique<TPwdBase>();
    owned->SetPassword(kTestPassword);
    TPwdBase& db = *owned;
    db.SetFileName(Path(name + ".dat"));
    db.SetName(name);
    DatabaseList().push_back(std::move(owned));
    return db;
  }

  std::string folder_;
};

}  // namespace pelorin::shell::testing
