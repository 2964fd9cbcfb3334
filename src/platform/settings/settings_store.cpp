/*
 * Keeps settings in one of two interchangeable stores, an ini file or registry keys of the current
 * user, and picks one for the whole process. The base class builds integers and Booleans on the
 * virtual text calls; the registry store overrides the integer pair to keep 32-bit values.
 * Open(true) starts collecting writes and Close commits them, while both destructors commit what
 * is left. The global functions share one store behind a mutex that covers its making and freeing,
 * not its use.
 */
#include "platform/settings/settings_store.h"

#include <dirent.h>

#include <mutex>

#include "platform/files/checked_io.h"
#include "platform/files/path_exists.h"
#include "platform/program/program_paths.h"
#include "platform/settings/ini_file.h"
#include "platform/settings/registry.h"
#include "platform/text_time/number_text.h"
#include "platform/text_time/text.h"

namespace pelorin {

// ---- SettingsStore -------------------------------------------------------------------------

int32_t SettingsStore::ReadInteger(const std::string& section, const std::string& key,
                                   int32_t default_value) {
  return ParseInt32(ReadString(section, key, std::string())).value_or(default_value);
}

void SettingsStore::WriteInteger(const std::string& section, const std::string& key,
                                 int32_t value) {
  WriteString(section, key, std::to_string(value));
}

bool SettingsStore::ReadBool(const std::string& section, const std::string& key,
                             bool default_value) {
  // The default travels as 1 or 0 through the virtual ReadInteger, so a missing value gives it
  // back unchanged. A stored 2 or -1 reads as true.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

void SettingsStore::WriteBool(const std::string& section, const std::string& key, bool value) {
  // Writes text even in the registry store, whose ReadInteger therefore has to accept string
  // values too.
  WriteString(section, key, value ? "1" : "0");
}

// ---- TAppIniFile ---------------------------------------------------------------------------

class TAppIniFile::Impl {
 public:
  explicit Impl(const std::string& path) : file(path) {}
  IniFile file;
};

namespace {

// Returns a reference to the argument or to the static string, so the result must not outlive the
// argument. The static is needed because a temporary made from kDefaultIniSection would be gone on
// return.
const std::string& IniSection(const std::string& section) {
  static const std::string kDefault = kDefaultIniSection;
  return section.empty() ? kDefault : section;
}

}  // namespace

// file_name_ is declared before impl_ and so is initialised first; Impl gets the filled member,
// not the moved-from parameter.
TAppIniFile::TAppIniFile(std::string file_name)
    : file_name_(std::move(file_name)), impl_(std::make_unique<Impl>(file_name_)) {}

TAppIniFile::~TAppIniFile() {
  try {
    // This class keeps no flag for an open group, so the commit is called even when Open(true)
    // never ran.
    impl_->file.CommitBatch();
  } catch (const std::exception&) {
    // A destructor cannot report it; the file stays as it was.
  }
}

std::string TAppIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& default_value) {
  return impl_->file.ReadString(IniSection(section), key, default_value);
}

void TAppIniFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  impl_->file.WriteString(IniSection(section), key, value);
}

bool TAppIniFile::ValueExists(const std::string& section, const std::string& key) {
  return impl_->file.Read(IniSection(section), key).has_value();
}

bool TAppIniFile::SectionExists(const std::string& section) {
  return impl_->file.SectionExists(IniSection(section));
}

std::vector<std::string> TAppIniFile::ReadSection(const std::string& section) {
  return impl_->file.Keys(IniSection(section));
}

std::vector<std::string> TAppIniFile::ReadSections() { return impl_->file.Sections(); }

void TAppIniFile::DeleteKey(const std::string& section, const std::string& key) {
  impl_->file.DeleteKey(IniSection(section), key);
}

void TAppIniFile::EraseSection(const std::string& section) {
  impl_->file.EraseSection(IniSection(section));
}

bool TAppIniFile::Open(bool for_write) {
  if (!for_write) return true;
  // Tested before StartBatch, so a false result leaves no new group begun.
  if (!impl_->file.CanWrite()) return false;
  impl_->file.StartBatch();
  return true;
}

void TAppIniFile::Close() { impl_->file.CommitBatch(); }

std::vector<std::string> TAppIniFile::LoadWarnings() { return impl_->file.Warnings(); }

std::optional<std::string> TAppIniFile::TakeNotice() { return impl_->file.TakeNotice(); }

// ---- RegistrySettingsStore -----------------------------------------------------------------

class RegistrySettingsStore::Impl {
 public:
  explicit Impl(std::string key) : base(std::move(key)), batch(RegistryRoot::CurrentUser, base) {}
  std::string KeyOf(const std::string& section) const {
    return section.empty() ? base : base + "\\" + section;
  }
  // Turns a registry exception into "no value", which is how the readers come to return their
  // defaults instead of throwing.
  std::optional<RegValue> Query(const std::string& section, const std::string& key) const {
    try {
      return registry::QueryValue(RegistryRoot::CurrentUser, KeyOf(section), key);
    } catch (const Exception&) {
      return std::nullopt;
    }
  }
  // Must stay declared before batch, which is constructed from it.
  std::string base;
  // A group for writing runs from a successful Open(true) to Close; its changes are kept in the
  // batch (where every registry read of the process sees them).
  bool collecting = false;
  RegistryBatch batch;
};

RegistrySettingsStore::RegistrySettingsStore(std::string base_key)
    : impl_(std::make_unique<Impl>(std::move(base_key))) {}

RegistrySettingsStore::~RegistrySettingsStore() {
  if (!impl_->collecting) return;
  try {
    impl_->batch.Commit();
  } catch (const std::exception&) {
    // A destructor cannot report it; the file stays as it was.
  }
}

std::string RegistrySettingsStore::ReadString(const std::string& section, const std::string& key,
                                              const std::string& default_value) {
  const auto value = impl_->Query(section, key);
  if (!value) return default_value;
  switch (value->type) {
    case RegValueType::String:
      return value->text;
    case RegValueType::Integer:
      // The cast restores the sign: a stored 0xFFFFFFFF gives "-1", not "4294967295", in agreement
      // with ReadInteger.
      return std::to_string(static_cast<int32_t>(value->integer));
    default:
      return default_value;
  }
}

void RegistrySettingsStore::WriteString(const std::string& section, const std::string& key,
                                        const std::string& value) {
  const std::string path = impl_->KeyOf(section);
  if (impl_->collecting) {
    impl_->batch.SetValue(path, RegValue::String(key, value));
  } else {
    registry::SetValue(RegistryRoot::CurrentUser, path, RegValue::String(key, value));
  }
}

int32_t RegistrySettingsStore::ReadInteger(const std::string& section, const std::string& key,
                                           int32_t default_value) {
  const auto value = impl_->Query(section, key);
  if (!value) return default_value;
  if (value->type == RegValueType::Integer) return static_cast<int32_t>(value->integer);
  if (value->type == RegValueType::String) {
    return ParseDecimalInt32(value->text).value_or(default_value);
  }
  return default_value;
}

void RegistrySettingsStore::WriteInteger(const std::string& section, const std::string& key,
                                         int32_t value) {
  const std::string path = impl_->KeyOf(section);
  // Negative numbers are kept as their 32-bit pattern: -1 is stored as 4294967295, and the cast in
  // ReadInteger turns it back.
  const RegValue stored = RegValue::Integer(key, static_cast<uint32_t>(value));
  if (impl_->collecting) {
    impl_->batch.SetValue(path, stored);
  } else {
    registry::SetValue(RegistryRoot::CurrentUser, path, stored);
  }
}

bool RegistrySettingsStore::ValueExists(const std::string& section, const std::string& key) {
  // A value of any type counts, also a binary one for which ReadString would return its default.
  return impl_->Query(section, key).has_value();
}

bool RegistrySettingsStore::SectionExists(const std::string& section) {
  // Not caught here, unlike in Query: an exception from this call reaches the caller.
  return registry::KeyExists(RegistryRoot::CurrentUser, impl_->KeyOf(section));
}

std::vector<std::string> RegistrySettingsStore::ReadSection(const std::string& section) {
  return registry::ValueNames(RegistryRoot::CurrentUser, impl_->KeyOf(section));
}

std::vector<std::string> RegistrySettingsStore::ReadSections() {
  return registry::SubkeyNames(RegistryRoot::CurrentUser, impl_->base);
}

void RegistrySettingsStore::DeleteKey(const std::string& section, const std::string& key) {
  if (impl_->collecting) {
    impl_->batch.DeleteValue(impl_->KeyOf(section), key);
  } else {
    registry::DeleteValue(RegistryRoot::CurrentUser, impl_->KeyOf(section), key);
  }
}

void RegistrySettingsStore::EraseSection(const std::string& section) {
  // The default section is the base key itself: its values go, its subkeys stay.
  if (impl_->collecting) {
    if (section.empty()) {
      impl_->batch.DeleteValues(impl_->base);
    } else {
      impl_->batch.DeleteKey(impl_->KeyOf(section));
    }
    return;
  }
  if (!section.empty()) {
    registry::DeleteKey(RegistryRoot::CurrentUser, impl_->KeyOf(section));
    return;
  }
  // ReadSection returns its own list of names, so deleting does not disturb the loop. DeleteKey is
  // this class's method and removes one value; as no group is open here, each removal goes
  // straight to the registry.
  for (const std::string& name : ReadSection(section)) DeleteKey(section, name);
}

bool RegistrySettingsStore::Open(bool for_write) {
  try {
    if (for_write) {
      // Creates the key when missing; on an existing key it still opens the user's registry
      // file for writing under its lock, so the result tells whether writes can succeed.
      registry::CreateKey(RegistryRoot::CurrentUser, impl_->base);
      // Set only once CreateKey has returned; when that throws, the flag keeps its earlier state.
      // Opening for reading does not touch it either, so a running group goes on.
      impl_->collecting = true;
      return true;
    }
    return registry::KeyExists(RegistryRoot::CurrentUser, impl_->base);
  } catch (const Exception&) {
    return false;
  }
}

void RegistrySettingsStore::Close() {
  if (!impl_->collecting) return;
  // Cleared before the commit, so the group has ended even if Commit throws: later writes go
  // directly to the registry and the destructor does not commit again.
  impl_->collecting = false;
  impl_->batch.Commit();
}

// ---- The global store ----------------------------------------------------------------------

namespace {

struct GlobalStore {
  std::mutex mutex;
  std::unique_ptr<SettingsStore> store;
};

// The local static is made on the first call, safely across threads, so use during the start-up of
// other globals is no problem.
GlobalStore& Global() {
  static GlobalStore global;
  return global;
}

std::unique_ptr<SettingsStore> MakeStore() {
  const std::string ini = FindPortableSettingsFile();
  if (!ini.empty()) return std::make_unique<TAppIniFile>(ini);
  return std::make_unique<RegistrySettingsStore>(kSettingsKey);
}

}  // namespace

std::string FindPortableSettingsFile() {
  const std::string module = ModuleFileName();
  if (module.empty()) return {};
  const std::string folder = FolderOf(module);
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // taken.
  std::string stem = module.substr(module.find_last_of('/') + 1);
  // Only the last extension goes: "pelorin.v2.bin" becomes "pelorin.v2". A dot in first place is
  // no extension, so ".pelorin" stays whole.
  if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) {
    stem.resize(dot);
  }
  const std::string wanted = stem + ".ini";
  // The exact spelling wins over other letter cases and saves the folder scan.
  if (IsRegularFile(folder + "/" + wanted)) return folder + "/" + wanted;
  // A portable copy made on Windows may spell the name with other letter case ("Pelorin.ini"
  // beside "pelorin").
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    // readdir promises no order, so among several case variants the first one listed is used. The
    // path is built from the name as it is on disk, and copied before closedir invalidates the
    // entry.
    if (SameText(entry->d_name, wanted) && IsRegularFile(folder + "/" + entry->d_name)) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

void CreateAppSettings() {
  GlobalStore& global = Global();
  std::lock_guard lock(global.mutex);
  if (!global.store) global.store = MakeStore();
}

void FreeAppSettings() {
  GlobalStore& global = Global();
  std::lock_guard lock(global.mutex);
  // Runs the store's destructor under the lock, which commits a group still open. References
  // obtained from AppSettings are invalid afterwards.
  global.store.reset();
}

SettingsStore& AppSettings() {
  GlobalStore& global = Global();
  std::lock_guard lock(global.mutex);
  if (!global.store) global.store = MakeStore();
  // The reference outlives the lock, so callers must not use it across FreeAppSettings.
  return *global.store;
}

bool OpenSettings(bool for_write) { return AppSettings().Open(for_write); }

void CloseSettings() { AppSettings().Close(); }

// Destructors are noexcept by default, and without noexcept(false) a failed close would end the
// program instead of reaching the caller.
SettingsGroup::~SettingsGroup() noexcept(false) {
  if (!open_) return;
  // Compares counts instead of testing for zero, so a group begun while an exception was already
  // on its way still reports its own failure: 1 at the start and 1 now throws, 0 and then 1 drops
  // it.
  if (std::uncaught_exceptions() == exceptions_) {
    CloseSettings();
    return;
  }
  try {
    CloseSettings();
  } catch (...) {
    // Another exception is already leaving the group: it goes on (a second one would end the
    // program).
  }
}

}  // namespace pelorin
