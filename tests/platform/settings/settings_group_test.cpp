// Groups of settings changes: between Open and Close a store keeps its changes in memory (its
// reads see them) and writes them to its file in one locked update when the group closes.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "platform/files/locked_update.h"
#include "platform/settings/ini_document.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_store.h"
#include "platform/support/platform_test_env.h"

namespace pelorin {
namespace {

using testing::kOtherUser;
using testing::PlatformTest;
using testing::RunAsOtherUser;

// Counts how often a file is replaced. Every save renames a new copy over the file, which
// inotify reports as one IN_MOVED_TO event on the folder. The kernel merges an event into an
// identical one still unread at the end of its queue, so Count() is called after every step
// that may replace the file.
class ReplacementCounter {
 public:
  explicit ReplacementCounter(const std::string& path)
      : name_(path.substr(path.rfind('/') + 1)), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) {
      watching_ =
          ::inotify_add_watch(fd_, path.substr(0, path.rfind('/')).c_str(), IN_MOVED_TO) >= 0;
    }
  }
  ~ReplacementCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReplacementCounter(const ReplacementCounter&) = delete;
  ReplacementCounter& operator=(const ReplacementCounter&) = delete;

  bool IsWatching() const { return watching_; }
  // True when the kernel dropped events, so that Count() is too low.
  bool LostEvents() const { return lost_; }

  int Count() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_Q_OVERFLOW) lost_ = true;
        if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  std::string name_;
  int fd_;
  bool watching_ = false;
  bool lost_ = false;
  int count_ = 0;
};

struct StoreKind {
  const char* name;
  bool ini;
};

const StoreKind kStores[] = {{"ini", true}, {"registry", false}};

class SettingsGroupTest : public PlatformTest {
 protected:
  std::unique_ptr<SettingsStore> Make(const StoreKind& kind) const {
    if (kind.ini) return std::make_unique<TAppIniFile>(PortableIni());
    return std::make_unique<RegistrySettingsStore>();
  }
  std::string FileOf(const StoreKind& kind) const {
    return kind.ini ? PortableIni() : UserRegistryFile();
  }
  std::string FolderOf(const StoreKind& kind) const { return kind.ini ? program_ : config_; }
  // A locked update of the file as another process makes it, past this process's caches.
  void ChangeFromOutside(const StoreKind& kind, const std::string& section, const std::string& key,
                         const std::string& value) const {
    UpdateFileLocked(FileOf(kind), 1u << 20, [&](std::string& content) {
      if (kind.ini) {
        IniDocument doc = IniDocument::Parse(content);
        doc.Set(section, key, value);
        content = doc.Serialize();
      } else {
        RegistryDocument doc = RegistryDocument::Parse(content);
        doc.SetValue(std::string(kSettingsKey) + "\\" + section, RegValue::String(key, value));
        content = doc.Serialize();
      }
      return true;
    });
  }
  // Starts a kind afresh; without the portable file the global store is the registry one.
  void Reset() {
    FreeAppSettings();
    ::unlink(PortableIni().c_str());
    ::unlink(UserRegistryFile().c_str());
  }
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SettingsGroupTest, ReadsInsideAGroupSeeItsPendingChanges) {
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    Reset();
    {
      auto seed = Make(kind);
      seed->WriteString("", "UiFont", "Tahoma");
      seed->WriteInteger("History", "Count", 2);
      seed->WriteString("History", "Item1", "old one");
      seed->WriteString("History", "Item2", "old two");
      seed->WriteString("Old", "Gone", "x");
    }
    auto store = Make(kind);
    ASSERT_TRUE(store->Open(true));
    store->WriteString("", "UiFont", "DejaVu Sans");
    store->WriteInteger("History", "Count", 3);
    store->WriteString("History", "Item3", "new three");
    store->DeleteKey("History", "Item1");
    store->WriteBool("Search", "CaseSensitive", true);
    store->EraseSection("Old");
    // Another process changes the file meanwhile; the group sees that too.
    ChangeFromOutside(kind, "Other", "Value", "theirs");

    EXPECT_EQ(store->ReadString("", "UiFont", ""), "DejaVu Sans");
    EXPECT_EQ(store->ReadInteger("history", "COUNT", 0), 3);
    EXPECT_FALSE(store->ValueExists("History", "Item1"));
    EXPECT_EQ(store->ReadSection("History"), (std::vector<std::string>{"Count", "Item2", "Item3"}));
    EXPECT_TRUE(store->ReadBool("Search", "CaseSensitive", false));
    EXPECT_TRUE(store->SectionExists("Search"));
    EXPECT_FALSE(store->SectionExists("Old"));
    EXPECT_EQ(store->ReadString("Other", "Value", ""), "theirs");
    const std::vector<std::string> sections =
        kind.ini ? std::vector<std::string>{"History", "Options", "Other", "Search"}
                 : std::vector<std::string>{"History", "Other", "Search"};
    EXPECT_EQ(Sorted(store->ReadSections()), sections);
    // The file has only the other process's change so far.
    const std::string file = ReadFile(FileOf(kind));
    EXPECT_EQ(file.find("DejaVu Sans"), std::string::npos) << file;
    EXPECT_NE(file.find("old one"), std::string::npos) << file;
    EXPECT_NE(file.find("theirs"), std::string::npos) << file;

    store->Close();
    auto fresh = Make(kind);
    EXPECT_EQ(fresh->ReadString("", "UiFont", ""), "DejaVu Sans");
    EXPECT_EQ(fresh->ReadSection("History"), (std::vector<std::string>{"Count", "Item2", "Item3"}));
    EXPECT_EQ(fresh->ReadInteger("History", "Count", 0), 3);
    EXPECT_TRUE(fresh->ReadBool("Search", "CaseSensitive", false));
    EXPECT_FALSE(fresh->SectionExists("Old"));
    EXPECT_EQ(fresh->ReadString("Other", "Value", ""), "theirs");
  }
}

TEST_F(SettingsGroupTest, AGroupOfAThousandWritesUpdatesTheFileOnce) {
  constexpr int kKeys = 1000;
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    Reset();
    auto store = Make(kind);
    // The registry store's first Open for writing creates its key: not part of the group.
    ASSERT_TRUE(store->Open(true));
    store->Close();
    ReplacementCounter saves(FileOf(kind));
    ASSERT_TRUE(saves.IsWatching());

    ASSERT_TRUE(store->Open(true));
    for (int i = 0; i < kKeys; ++i) {
      store->WriteString("History", "Item" + std::to_string(i), "entry " + std::to_string(i));
      saves.Count();
    }
    store->WriteInteger("History", "Count", kKeys);
    EXPECT_EQ(saves.Count(), 0) << "nothing is written while the group is open";
    store->Close();
    EXPECT_EQ(saves.Count(), 1) << "file updates for a group of " << kKeys + 1 << " writes";
    ASSERT_FALSE(saves.LostEvents());

    // Outside a group every write goes to the file at once.
    store->WriteString("History", "Item0", "changed");
    EXPECT_EQ(saves.Count(), 2);
    auto fresh = Make(kind);
    EXPECT_EQ(fresh->ReadString("History", "Item0", ""), "changed");
    EXPECT_EQ(fresh->ReadString("History", "Item999", ""), "entry 999");
    EXPECT_EQ(fresh->ReadSection("History").size(), static_cast<size_t>(kKeys + 1));
  }
}

std::string RaceKey(int process, int index) {
  return "P" + std::to_string(process) + "_" + std::to_string(index);
}

// Two processes write different values of the same store in groups at the same time; the
// changes of each group are applied to the file as it is then, so neither loses a write.
TEST_F(SettingsGroupTest, TwoProcessesWritingInGroupsLoseNothing) {
  constexpr int kGroups = 10;
  constexpr int kKeysPerGroup = 30;
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    Reset();
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        ::close(start[1]);
        char byte;
        (void)!::read(start[0], &byte, 1);  // both begin when the parent closes the pipe
        int code = 0;
        try {
          auto store = Make(kind);
          for (int g = 0; g < kGroups && code == 0; ++g) {
            if (!store->Open(true)) code = 2;
            for (int k = 0; k < kKeysPerGroup && code == 0; ++k) {
              const int index = g * kKeysPerGroup + k;
              store->WriteInteger("Race", RaceKey(c, index), index);
              if (store->ReadInteger("Race", RaceKey(c, index), -1) != index) code = 3;
            }
            store->Close();
          }
        } catch (...) {
          code = 1;
        }
        ::_exit(code);
      }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    auto store = Make(kind);
    int found = 0;
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < kGroups * kKeysPerGroup; ++i) {
        found += store->ReadInteger("Race", RaceKey(c, i), -1) == i;
      }
    }
    EXPECT_EQ(found, 2 * kGroups * kKeysPerGroup);
  }
}

// Codes the child below returns; 0 is success.
enum FailedApplyStep {
  kOpened = 1,
  kFolderLocked,
  kWriteDidNotFail,
  kCloseDidNotFail,
  kCloseFailedOtherwise,
  kGroupStillSeen,
  kSettingsGroupNotOpen,
  kSettingsGroupFailedOtherwise,
  kSettingsGroupDidNotFail,
  kUnwindingLostTheException,
};

TEST_F(SettingsGroupTest, AFailedApplyKeepsTheFileAndIsReportedLikeAFailedWrite) {
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    Reset();
    {
      auto seed = Make(kind);
      seed->WriteString("", "UiFont", "Tahoma");
      seed->WriteString("History", "Item1", "kept");
    }
    const std::string file = FileOf(kind);
    const std::string folder = FolderOf(kind);
    const std::string before = ReadFile(file);
    // The other user owns folder and file, so that it can take away its own right to add files
    // to the folder (which every save needs for its new copy).
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
    }
    auto lock_folder = [&folder](bool locked) {
      return ::chmod(folder.c_str(), locked ? 0555 : 0755) == 0;
    };
    const int status = RunAsOtherUser([&]() -> int {
      auto store = Make(kind);
      if (!store->Open(true)) return kOpened;
      store->WriteString("", "UiFont", "DejaVu Sans");
      store->WriteString("History", "Item2", "lost");
      if (!lock_folder(true)) return kFolderLocked;
      // How a write outside a group fails, on the same file with the same fault.
      std::string write_error;
      const std::type_info* write_type = nullptr;
      try {
        Make(kind)->WriteString("", "UiFont", "Verdana");
        return kWriteDidNotFail;
      } catch (const Exception& error) {
        write_error = error.what();
        write_type = &typeid(error);
      }
      try {
        store->Close();
        return kCloseDidNotFail;
      } catch (const Exception& error) {
        if (typeid(error) != *write_type || error.what() != write_error) {
          return kCloseFailedOtherwise;
        }
      }
      // The group is over; the store reads the file again.
      if (store->ReadString("", "UiFont", "") != "Tahoma" ||
          store->ValueExists("History", "Item2")) {
        return kGroupStillSeen;
      }

      // Through SettingsGroup the failure leaves the scope like the failed write would have...
      lock_folder(false);
      bool failed = false;
      try {
        SettingsGroup group(true);
        if (!group) return kSettingsGroupNotOpen;
        AppSettings().WriteString("", "UiFont", "DejaVu Sans");
        lock_folder(true);
      } catch (const Exception& error) {
        if (typeid(error) != *write_type || error.what() != write_error) {
          return kSettingsGroupFailedOtherwise;
        }
        failed = true;
      }
      if (!failed) return kSettingsGroupDidNotFail;
      // ...and gives way to an exception that is already leaving the scope.
      lock_folder(false);
      try {
        SettingsGroup group(true);
        AppSettings().WriteString("", "UiFont", "DejaVu Sans");
        lock_folder(true);
        throw std::logic_error("left the group");
      } catch (const std::logic_error&) {
      } catch (...) {
        return kUnwindingLostTheException;
      }
      lock_folder(false);
      return 0;
    });
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(file), before) << "no earlier content is lost";
  }
}

TEST_F(SettingsGroupTest, SettingsGroupKeepsWritesOfGroupsLeftEarlyOrNested) {
  for (const StoreKind& kind : kStores) {
    SCOPED_TRACE(kind.name);
    Reset();
    if (kind.ini) WriteFile(PortableIni(), "");
    ASSERT_EQ(AppSettings().IsIniFile(), kind.ini);
    // An exception leaves the group: the writes made before it are kept, as they were when each
    // write went to the file at once.
    try {
      SettingsGroup group(true);
      ASSERT_TRUE(group);
      AppSettings().WriteInteger("MainWindow", "Left", 5);
      throw std::runtime_error("dialog failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Make(kind)->ReadInteger("MainWindow", "Left", 0), 5);

    // A group opened inside another ends it; nothing written in either is lost.
    {
      SettingsGroup outer(true);
      AppSettings().WriteInteger("MainWindow", "Top", 7);
      {
        SettingsGroup inner(false);
        EXPECT_EQ(AppSettings().ReadInteger("MainWindow", "Top", 0), 7);
      }
      AppSettings().WriteInteger("MainWindow", "Width", 300);
    }
    auto fresh = Make(kind);
    EXPECT_EQ(fresh->ReadInteger("MainWindow", "Top", 0), 7);
    EXPECT_EQ(fresh->ReadInteger("MainWindow", "Width", 0), 300);

    // A store that goes while its group is open still writes the group's changes.
    {
      auto store = Make(kind);
      ASSERT_TRUE(store->Open(true));
      store->WriteString("", "Language", "fra");
    }
    EXPECT_EQ(Make(kind)->ReadString("", "Language", ""), "fra");
  }
}

// Registry reads and writes in the process that bypass the store (registry::SetValue, a Registry
// object) see the group's changes; a direct change writes them with its own, in order.
TEST_F(SettingsGroupTest, DirectRegistryChangesDuringAGroupKeepTheOrderOfChanges) {
  const std::string history = std::string(kSettingsKey) + "\\History";
  RegistrySettingsStore store;
  ASSERT_TRUE(store.Open(true));
  store.WriteString("History", "Item1", "from the group");
  store.WriteString("History", "Item2", "from the group");
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, history, "Item1")->text,
            "from the group");
  Registry reg;
  ASSERT_TRUE(reg.OpenKey(history, false)) << "the group's key shows before it is written";
  reg.WriteString("Item2", "direct");
  EXPECT_TRUE(reg.DeleteValue("Item1"));
  const std::string file = ReadFile(UserRegistryFile());
  EXPECT_EQ(file.find("from the group"), std::string::npos) << file;
  EXPECT_NE(file.find("direct"), std::string::npos) << file;

  store.WriteString("History", "Item3", "later");
  store.Close();
  auto value = [&](const char* name) {
    const auto found = registry::QueryValue(RegistryRoot::CurrentUser, history, name);
    return found ? found->text : std::string("(none)");
  };
  EXPECT_EQ(value("Item1"), "(none)");
  EXPECT_EQ(value("Item2"), "direct");
  EXPECT_EQ(value("Item3"), "later");
  EXPECT_NE(ReadFile(UserRegistryFile()).find("later"), std::string::npos);
}

TEST_F(SettingsGroupTest, WithoutAnOpenGroupWritesGoToTheFileAtOnce) {
  // The registry store does not open for reading while its key is missing, and a group for
  // reading keeps nothing: both write at once.
  RegistrySettingsStore store;
  ASSERT_FALSE(store.Open(false));
  store.WriteString("", "Language", "fra");
  EXPECT_NE(ReadFile(UserRegistryFile()).find("fra"), std::string::npos);
  ASSERT_TRUE(store.Open(false));
  store.WriteString("", "Language", "deu");
  EXPECT_NE(ReadFile(UserRegistryFile()).find("deu"), std::string::npos);
  // Closing a store that is not open writes nothing and fails nothing.
  store.Close();
  TAppIniFile ini(PortableIni());
  ini.Close();
  EXPECT_FALSE(FileExists(PortableIni()));
}

}  // namespace
}  // namespace pelorin
