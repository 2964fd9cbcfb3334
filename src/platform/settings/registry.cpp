/*
 * Reads and changes registry values kept in text files, with one process-wide cache of parsed
 * files behind the reads and the writes. A read maps root and key to a file path, lets HiveCache
 * parse the file again if its snapshot differs, and searches the resulting document. A direct
 * change runs the kept changes and then its own on the file's content in one locked update, and
 * puts the written content back in the cache. RegistryBatch queues functions in that cache until
 * its Commit or a direct change writes them. Registry adds a current key and access checks on top
 * of the path-level functions.
 */
#include "platform/settings/registry.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/files/file_snapshot.h"
#include "platform/files/locked_update.h"
#include "platform/files/trusted_file.h"
#include "platform/settings/config_dirs.h"
#include "platform/settings/pending_changes.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// What one read gets from the cache. The shared document does not change when the file is parsed
// again or more changes are kept, so it can be searched after the cache's lock is released.
struct LoadedHive {
  FileSnapshot snapshot;
  bool trusted = true;
  std::shared_ptr<const RegistryDocument> document;
  std::vector<std::string> warnings;
};

// Parsed registry files, shared by every reader in the process; a file is parsed again when it
// changed on disk. Changes kept by RegistryBatch for a file lie on top of it for every reader.
class HiveCache {
 public:
  static HiveCache& Instance() {
    static HiveCache cache;
    return cache;
  }

  LoadedHive Get(const std::string& path, bool must_be_trusted) {
    std::string why;
    // Asked anew on each call instead of being kept with the parse, and before the lock is taken,
    // so that the mutex is not held during the check.
    const bool trusted = !must_be_trusted || IsTrustedSystemFile(path, &why);
    std::lock_guard lock(mutex_);
    Hive& hive = Refreshed(path);
    LoadedHive result{hive.snapshot, true, hive.pending.View(hive.stored), hive.warnings};
    if (!trusted) {
      result.trusted = false;
      // The empty document replaces the content in this result alone; the cached parse stays as it
      // is. The same path asked for without the check still shows its content, as machine.reg does
      // for keys outside the policies.
      result.document = std::make_shared<RegistryDocument>();
      result.warnings = {"policies in " + path + " are ignored: " + why};
      // A policy file that does not exist is the normal case and gives no warning.
      if (!hive.snapshot.exists) result.warnings.clear();
    }
    return result;
  }

  // The file now holds `content`, which took the first `applied` kept changes.
  void Store(const std::string& path, const std::string& content, size_t applied) {
    std::lock_guard lock(mutex_);
    Hive& hive = hives_[path];
    hive.warnings.clear();
    hive.stored =
        std::make_shared<RegistryDocument>(RegistryDocument::Parse(content, &hive.warnings));
    // Without a new snapshot the next read would take the file for changed and parse it once more.
    hive.snapshot = FileSnapshot::Of(path);
    // Changes kept by another thread during the write sit behind the first `applied` ones and stay
    // pending: with 3 written and 4 in the list, the last one remains.
    hive.pending.DropFirst(applied);
  }

  void Keep(const std::string& path, PendingChanges<RegistryDocument>::Change change) {
    std::lock_guard lock(mutex_);
    Hive& hive = Refreshed(path);
    // The change runs right here on the refreshed document, so one that throws reaches the batch's
    // caller now and not at Commit.
    hive.pending.Add(std::move(change), hive.stored);
  }

  // A copy of the changes kept for the file, to be written.
  PendingChanges<RegistryDocument> Kept(const std::string& path) {
    std::lock_guard lock(mutex_);
    // The copy lets the file be written without holding the mutex. A path not seen before gets a
    // new entry with no changes.
    return hives_[path].pending;
  }

  void Drop(const std::string& path, size_t count) {
    std::lock_guard lock(mutex_);
    hives_[path].pending.DropFirst(count);
  }

 private:
  // One file's entry. `stored` is null until the first parse and holds what the file holds;
  // `pending` lies on top of it and outlives a new parse.
  struct Hive {
    FileSnapshot snapshot;
    std::shared_ptr<const RegistryDocument> stored;
    std::vector<std::string> warnings;
    PendingChanges<RegistryDocument> pending;
  };

  // Call with mutex_ held. The reference stays valid when other paths are added, because std::map
  // does not move its elements.
  Hive& Refreshed(const std::string& path) {
    Hive& hive = hives_[path];
    // Taken before the file is read. If the file changes in between, the kept snapshot is older
    // than the content and the next call reads again; taken afterwards, it could hide that change.
    const FileSnapshot now = FileSnapshot::Of(path);
    if (!hive.stored || !(now == hive.snapshot)) {
      std::vector<std::string> warnings;
      std::string bytes;
      try {
        // Parse warns about the size only when it gets more than kMaxFileSize bytes, so the limit
        // passed here must be one higher for that test to be reachable.
        bytes = ReadFileIfExists(path, RegistryDocument::kMaxFileSize + 1);
      } catch (const SystemError& error) {
        // A file that cannot be read counts as empty, with the error as its warning. The snapshot
        // is stored all the same, so the read is not tried again until the snapshot differs.
        warnings.push_back(error.Message());
      }
      hive.stored = std::make_shared<RegistryDocument>(RegistryDocument::Parse(bytes, &warnings));
      hive.warnings = std::move(warnings);
      hive.snapshot = now;
    }
    return hive;
  }

  // Guards hives_ and the entries in it. ChangeFile does not hold it while the file is updated.
  std::mutex mutex_;
  std::map<std::string, Hive> hives_;
};

// The result is not null: a missing, unreadable or refused file gives an empty document.
std::shared_ptr<const RegistryDocument> Document(RegistryRoot root, const std::string& key) {
  bool trusted = false;
  const std::string path = registry::HiveFile(root, key, &trusted);
  return HiveCache::Instance().Get(path, trusted).document;
}

// Changes the file that holds `key` under its lock, first with the changes kept for it (which
// are then forgotten) and then with `change`; errors name `key`.
void ChangeFile(RegistryRoot root, const std::string& key,
                const std::function<bool(RegistryDocument&)>& change) {
  const std::string path = registry::HiveFile(root, key);
  // This copy fixes which changes go into the write; its size later tells Store how many to
  // forget.
  const PendingChanges<RegistryDocument> kept = HiveCache::Instance().Kept(path);
  try {
    if (root == RegistryRoot::CurrentUser) CreateFolders(UserConfigFolder());
    SafeSaveOptions options;
    options.mode = 0600;
    const std::string content = UpdateFileLocked(
        path, RegistryDocument::kMaxFileSize,
        [&](std::string& text) {
          RegistryDocument doc = RegistryDocument::Parse(text);
          const bool changed_by_kept = kept.ApplyTo(doc);
          // `change` must stand first. With the operands swapped, && would skip it whenever a kept
          // change had altered the document, and the direct change would be lost.
          if (!change(doc) && !changed_by_kept) return false;
          // The file is rebuilt from what Parse took in, so comments and lines it skipped do not
          // come back.
          text = doc.Serialize();
          return true;
        },
        options);
    // Kept changes that altered nothing are forgotten here too, since the count covers the whole
    // list.
    HiveCache::Instance().Store(path, content, kept.Size());
  } catch (const SystemError& error) {
    // Only system errors are reworded here. An Exception from the change itself, such as the
    // refusal to store values at the root, passes through unchanged.
    throw RegistryError("Cannot change the registry key " + key + ": " + error.Message());
  }
}

void RefusePolicyPath(const std::string& key) {
  if (registry::IsPolicyPath(key)) {
    throw RegistryError("Policy keys are read-only: " + key);
  }
}

// A direct change: made at once, together with the changes kept for the file so that the file
// takes all of them in the order they were made. When it fails the kept changes stay kept.
void Change(RegistryRoot root, const std::string& key,
            const std::function<bool(RegistryDocument&)>& change) {
  // ChangeFile does not test for policy keys, so the refusal has to come before it.
  RefusePolicyPath(key);
  ChangeFile(root, key, change);
}

}  // namespace

namespace registry {

// Works on the normalized and folded path, so "\SOFTWARE\\Policies" counts as a policy path as
// well.
bool IsPolicyPath(const std::string& key) {
  const std::string path = FoldCase(RegistryDocument::NormalizePath(key));
  // The backslash in the second test keeps neighbours out: "software\policies\a" matches,
  // "software\policiesold" does not.
  return path == "software\\policies" || path.rfind("software\\policies\\", 0) == 0;
}

std::string HiveFile(RegistryRoot root, const std::string& key, bool* must_be_trusted) {
  const bool policy = IsPolicyPath(key);
  if (must_be_trusted) *must_be_trusted = policy;
  switch (root) {
    case RegistryRoot::CurrentUser:
      if (policy) return SystemConfigFolder() + "/policies/" + CurrentUserName() + ".reg";
      return UserConfigFolder() + "/registry.reg";
    case RegistryRoot::LocalMachine:
      // Policy keys and other keys share this file; only the flag tells them apart.
      return SystemConfigFolder() + "/machine.reg";
    case RegistryRoot::ClassesRoot:
      return SystemConfigFolder() + "/classes.reg";
  }
  // Reached only with a value that is none of the enumerators.
  return {};
}

std::vector<std::string> Warnings(RegistryRoot root, const std::string& key) {
  bool trusted = false;
  const std::string path = HiveFile(root, key, &trusted);
  return HiveCache::Instance().Get(path, trusted).warnings;
}

std::optional<RegValue> QueryValue(RegistryRoot root, const std::string& key,
                                   const std::string& name) {
  const auto doc = Document(root, key);
  const RegValue* value = doc->FindValue(key, name);
  if (!value) return std::nullopt;
  // `value` points into `doc`, so it is copied before the document is released.
  return *value;
}

bool KeyExists(RegistryRoot root, const std::string& key) {
  return Document(root, key)->KeyExists(key);
}

std::vector<std::string> SubkeyNames(RegistryRoot root, const std::string& key) {
  return Document(root, key)->SubkeyNames(key);
}

std::vector<std::string> ValueNames(RegistryRoot root, const std::string& key) {
  return Document(root, key)->ValueNames(key);
}

void CreateKey(RegistryRoot root, const std::string& key) {
  // A bad path fails here, before the file is locked or a folder made.
  RegistryDocument::ValidatePath(key);
  Change(root, key, [&](RegistryDocument& doc) { return doc.CreateKey(key); });
}

void SetValue(RegistryRoot root, const std::string& key, const RegValue& value) {
  RegistryDocument::ValidatePath(key);
  Change(root, key, [&](RegistryDocument& doc) { return doc.SetValue(key, value); });
}

bool DeleteValue(RegistryRoot root, const std::string& key, const std::string& name) {
  // A value that is not there costs no file update. This first answer comes from the cache;
  // `deleted` is decided on the content read under the lock, so it is false when another process
  // removed the value in between.
  if (!QueryValue(root, key, name)) return false;
  bool deleted = false;
  // The assignment is meant: it gives the result to the caller and also tells ChangeFile whether
  // there is something to write.
  Change(root, key, [&](RegistryDocument& doc) { return deleted = doc.DeleteValue(key, name); });
  return deleted;
}

bool DeleteKey(RegistryRoot root, const std::string& key) {
  // The root counts as existing, so an empty path passes this test; the document then deletes
  // nothing and the result is false.
  if (!KeyExists(root, key)) return false;
  bool deleted = false;
  Change(root, key, [&](RegistryDocument& doc) { return deleted = doc.DeleteKey(key); });
  return deleted;
}

}  // namespace registry

// ---- RegistryBatch --------------------------------------------------------------------------

RegistryBatch::RegistryBatch(RegistryRoot root, std::string key)
    : root_(root), key_(std::move(key)) {}

void RegistryBatch::Keep(const std::string& key, std::function<bool(RegistryDocument&)> change) {
  RefusePolicyPath(key);
  const std::string path = registry::HiveFile(root_, key);
  // Commit writes only the file of key_. A change for another file would stay in memory with no
  // Commit of this batch to write it.
  if (path != registry::HiveFile(root_, key_)) {
    throw RegistryError("The registry key " + key + " is not in the file of " + key_);
  }
  HiveCache::Instance().Keep(path, std::move(change));
}

void RegistryBatch::SetValue(const std::string& key, const RegValue& value) {
  RegistryDocument::ValidatePath(key);
  // Key and value are captured by copy because the function runs again later, on each newly parsed
  // document and at the write, when the caller's arguments may be gone.
  Keep(key, [key, value](RegistryDocument& doc) { return doc.SetValue(key, value); });
}

void RegistryBatch::DeleteValue(const std::string& key, const std::string& name) {
  Keep(key, [key, name](RegistryDocument& doc) { return doc.DeleteValue(key, name); });
}

void RegistryBatch::DeleteKey(const std::string& key) {
  Keep(key, [key](RegistryDocument& doc) { return doc.DeleteKey(key); });
}

void RegistryBatch::DeleteValues(const std::string& key) {
  // The names are looked up inside the function, so at the write it also deletes values another
  // process has added to the key since.
  Keep(key, [key](RegistryDocument& doc) {
    bool changed = false;
    // ValueNames returns copies, so deleting inside the loop does not disturb it.
    for (const std::string& name : doc.ValueNames(key)) {
      changed = doc.DeleteValue(key, name) || changed;
    }
    return changed;
  });
}

void RegistryBatch::Commit() {
  const std::string path = registry::HiveFile(root_, key_);
  // The size is taken before the write, so that a failure drops these changes and not ones kept
  // meanwhile.
  const size_t kept = HiveCache::Instance().Kept(path).Size();
  if (kept == 0) return;
  try {
    // The change does nothing itself. ChangeFile runs the kept changes first, and their result
    // decides whether the file is written.
    ChangeFile(root_, key_, [](RegistryDocument&) { return false; });
  } catch (...) {
    // The group is over: its changes go, the file stays as it was.
    HiveCache::Instance().Drop(path, kept);
    throw;
  }
}

// ---- Registry -------------------------------------------------------------------------------

Registry::Registry(RegistryRoot root, RegistryAccess access) : root_(root), access_(access) {}

void Registry::SetRootKey(RegistryRoot root) {
  // The current path was found under the old root and need not exist under the new one.
  CloseKey();
  root_ = root;
}

// With "Software\A" open, "B" gives "Software\A\B" and "\B" gives "B". An empty key gives the
// current key, as NormalizePath drops the trailing backslash.
std::string Registry::Resolve(const std::string& key) const {
  if (!key.empty() && key.front() == '\\') return RegistryDocument::NormalizePath(key);
  if (open_ && !current_.empty()) return RegistryDocument::NormalizePath(current_ + "\\" + key);
  return RegistryDocument::NormalizePath(key);
}

// On false the key that was open before stays open, because the members are set only after all
// tests have passed.
bool Registry::OpenKey(const std::string& key, bool can_create) {
  const std::string path = Resolve(key);
  try {
    if (!registry::KeyExists(root_, path)) {
      if (!can_create || access_ == RegistryAccess::Read || path.empty()) return false;
      registry::CreateKey(root_, path);
    }
  } catch (const Exception&) {
    // A failed creation, for example below a policy path, is reported as false and not thrown.
    return false;
  }
  current_ = path;
  open_ = true;
  // A policy key opens for reading even with ReadWrite access, so a write to it stops in
  // RequireWrite.
  read_only_key_ = access_ == RegistryAccess::Read || registry::IsPolicyPath(path);
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  // Nothing is caught here, so unlike OpenKey this lets errors from the lookup through.
  if (!registry::KeyExists(root_, path)) return false;
  current_ = path;
  open_ = true;
  read_only_key_ = true;
  return true;
}

void Registry::CloseKey() {
  open_ = false;
  read_only_key_ = false;
  current_.clear();
}

bool Registry::KeyExists(const std::string& key) const {
  return registry::KeyExists(root_, Resolve(key));
}

const std::string& Registry::RequireKey() const {
  // Tests open_ and not the path, because an open root has an empty path.
  if (!open_) throw RegistryError("No registry key is open");
  return current_;
}

void Registry::RequireWrite() const {
  RequireKey();
  // Both tests are needed: SetAccess can lower the access after a key was opened, and raising it
  // does not free a key that was opened for reading.
  if (read_only_key_ || access_ == RegistryAccess::Read) {
    throw RegistryError("The registry key " + current_ + " is open for reading only");
  }
}

bool Registry::ValueExists(const std::string& name) const {
  return open_ && registry::QueryValue(root_, current_, name).has_value();
}

std::vector<std::string> Registry::GetKeyNames() const {
  // With no key open the top-level keys are listed, while the value functions find nothing or
  // throw.
  return open_ ? registry::SubkeyNames(root_, current_) : registry::SubkeyNames(root_, "");
}

std::vector<std::string> Registry::GetValueNames() const {
  return open_ ? registry::ValueNames(root_, current_) : std::vector<std::string>{};
}

RegValueType Registry::GetDataType(const std::string& name) const {
  if (!open_) return RegValueType::None;
  const auto value = registry::QueryValue(root_, current_, name);
  return value ? value->type : RegValueType::None;
}

std::string Registry::ReadString(const std::string& name) const {
  const auto value = registry::QueryValue(root_, RequireKey(), name);
  if (!value) return {};
  if (value->type != RegValueType::String) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  return value->text;
}

int32_t Registry::ReadInteger(const std::string& name) const {
  const auto value = registry::QueryValue(root_, RequireKey(), name);
  if (!value || value->type != RegValueType::Integer) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  // WriteInteger stores the bits unsigned and this cast restores the sign: -5 is kept as fffffffb
  // and reads as -5.
  return static_cast<int32_t>(value->integer);
}

std::vector<uint8_t> Registry::ReadBinaryData(const std::string& name) const {
  const auto value = registry::QueryValue(root_, RequireKey(), name);
  if (!value) return {};
  if (value->type != RegValueType::Binary) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  return value->binary;
}

std::string Registry::ReadString(const std::string& section, const std::string& name,
                                 const std::string& default_value) const {
  // No open key is needed; the section is then taken from the root, since normalizing removes the
  // leading backslash.
  const std::string base = open_ ? current_ : std::string();
  const std::string key =
      section.empty() ? base : RegistryDocument::NormalizePath(base + "\\" + section);
  const auto value = registry::QueryValue(root_, key, name);
  if (!value || value->type != RegValueType::String) return default_value;
  return value->text;
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  RequireWrite();
  registry::SetValue(root_, current_, RegValue::String(name, value));
}

void Registry::WriteInteger(const std::string& name, int32_t value) {
  RequireWrite();
  registry::SetValue(root_, current_, RegValue::Integer(name, static_cast<uint32_t>(value)));
}

void Registry::WriteBinaryData(const std::string& name, std::span<const uint8_t> data) {
  RequireWrite();
  registry::SetValue(root_, current_,
                     RegValue::Binary(name, std::vector<uint8_t>(data.begin(), data.end())));
}

void Registry::WriteString(const std::string& section, const std::string& name,
                           const std::string& value) {
  // This looks at the open key only. A section that leads into the policies is refused later, in
  // registry::SetValue.
  RequireWrite();
  const std::string key =
      section.empty() ? current_ : RegistryDocument::NormalizePath(current_ + "\\" + section);
  // Storing the value also creates the subkey when it is missing.
  registry::SetValue(root_, key, RegValue::String(name, value));
}

bool Registry::DeleteValue(const std::string& name) {
  RequireWrite();
  return registry::DeleteValue(root_, current_, name);
}

bool Registry::DeleteKey(const std::string& key) {
  // Works without an open key, so the access is tested here and not through RequireWrite.
  if (access_ == RegistryAccess::Read) throw RegistryError("The registry is open for reading only");
  return registry::DeleteKey(root_, Resolve(key));
}

Registry& AppRegistry() {
  static Registry registry(RegistryRoot::CurrentUser, RegistryAccess::ReadWrite);
  return registry;
}

}  // namespace pelorin
