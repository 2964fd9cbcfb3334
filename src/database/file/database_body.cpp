// The database file's header and container: the body rows in their order, gated by version.
#include <string>

#include "database/attachments/icon_list.h"
#include "database/changes/change_log.h"
#include "database/file/database_damaged.h"
#include "database/file/database_file.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/protected_string.h"
#include "database/streams/stream.h"
#include "database/users/pwd_users.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

namespace {

std::string AsString(const SecureBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

uint8_t Flag(bool b) { return b ? 1 : 0; }

constexpr const char* kCutShortDetail = "a stored length or count runs past the end of the data";

// Whether the container at the stream's position has no cipher stage (its first byte, the
// number of stages, is 0). The position is kept.
bool NamesNoCipher(TStream& stream) {
  uint8_t stages = 0;
  if (stream.Read(&stages, 1) != 1) return false;  // the container's own read reports it
  stream.Seek(-1, TSeekOrigin::soCurrent);
  return stages == 0;
}

}  // namespace

void TPwdBase::SaveDatabase(TStream& stream) {
  const SecureBuffer password = GetPassword();
  if (password.size() == 0) throw Exception(kEmptyPassword);
  // No cipher would write the body in the clear (and the loader refuses such a file).
  if (cryptAlgorithms_.empty()) throw Exception(kNoCipher);
  ++saveCounter_;
  versionMajor_ = kPwdBaseVersionMajor;
  version_ = kPwdBaseVersion;
  WriteHeader(stream, Guid(), saveCounter_);
  TCryptStream c(stream,
                 std::string_view(reinterpret_cast<const char*>(password.data()), password.size()),
                 cryptAlgorithms_, true);
  WriteBody(c);
  c.Finish();
}

// Rows 1 to 21 without row 10 (the GUID is in the header from 2.30 on), then the root's items.
void TPwdBase::WriteBody(TCryptStream& c) {
  c.WriteString(Name(), true);                                             // 1
  c.WriteString(description_, true);                                       // 2
  users_.SaveToStream(c);                                                  // 3
  c.WriteValue<uint8_t>(Flag(requireLogon_), false);                       // 4
  ChangesLog().SaveToStream(c);                                            // 5
  OwnFields()->SaveToStream(c);                                            // 6
  c.WriteValue<uint8_t>(Flag(LogChanges()), false);                        // 7
  c.WriteValue<uint8_t>(Flag(autoLogonWindowsUser_), false);               // 8
  c.WriteValue<uint8_t>(Flag(concurrentWrite_), false);                    // 9
  c.WriteValue<uint8_t>(Flag(logUserActions_), false);                     // 11
  c.WriteString(logServer_, false);                                        // 12
  c.WriteString(AsString(GetLogServerPassword()), false);                  // 13
  c.WriteString(logServerCertificate_, false);                             // 14
  Icons().SaveToStream(c);                                                 // 15
  c.WriteString(backupFolder_, false);                                     // 16
  c.WriteValue<uint32_t>(static_cast<uint32_t>(backupCopies_), false);     // 17
  c.WriteValue<uint32_t>(static_cast<uint32_t>(inactiveTimeout_), false);  // 18
  c.WriteValue<uint32_t>(Options(), false);                                // 19
  TPwdFolder::SaveToStream(c);  // 20, 21, 22: sort column and direction, item list
}

void TPwdBase::LoadDatabase(TStream& stream) {
  TPwdUpdateScope update(this);
  ClearTree();
  modified_ = false;
  lastFieldId_ = 100;
  const bool alreadyFailed = loadFailed_;
  loadFailed_ = true;
  TPwdBaseHeader header;
  try {
    header = ReadHeaderStart(stream, fileName_);
  } catch (const EReadError&) {
    throw EDatabaseDamaged("the file ends inside its header", fileName_);
  }
  versionMajor_ = header.Major;
  version_ = header.FullVersion();
  if (!header.Supported()) {
    SetNameValue(FileNameOnly(fileName_) + " (" + UnsupportedVersionText(header.Major) + ")");
    modified_ = false;
    return;
  }
  const SecureBuffer password = GetPassword();
  const bool withPassword = password.size() != 0;
  try {
    ReadHeaderRest(stream, header);
    if (header.HasGuid) SetGuid(header.Guid);
    saveCounter_ = header.SaveCounter;
    // Without a cipher the body would be read in the clear and fail as if the key were wrong;
    // no database is written so.
    if (withPassword && NamesNoCipher(stream)) throw EDatabaseDamaged("it names no cipher");
    TCryptStream c(
        stream, std::string_view(reinterpret_cast<const char*>(password.data()), password.size()),
        "", true);
    c.SetLevel(versionMajor_ < version_gate::kContainerLevel2 ? 1 : 2);
    // Without the tree only the first values of the plain section are read.
    c.SetPlainAsNeeded(!withPassword && !readsPlainTree_);
    c.SetFailureState(&lastPasswordFailure_, &passwordFailureDelay_);
    try {
      ReadBody(c);
    } catch (const EPasswordIncorrect&) {
      throw;
    } catch (...) {
      // Values that make no sense may be garbage from a wrong key that the container has not
      // found out yet (it inflates ahead of the reader): its verdict goes first.
      c.CheckEncryptedPart();
      throw;
    }
    c.CheckEncryptedPart();
    cryptAlgorithms_ = c.Algorithms();
  } catch (...) {
    ClearTree();
    CreateOwnFields(1);
    ClearIconsAndLog();
    CreateDefaultUser();
    // Damage is called so and, raised, names the file; the name of a database read without
    // its password already does.
    std::string message;
    try {
      throw;
    } catch (const EReadError&) {
      if (withPassword) throw EDatabaseDamaged(kCutShortDetail, fileName_);
      message = EDatabaseDamaged(kCutShortDetail).what();
    } catch (const EDatabaseDamaged& e) {
      if (withPassword) throw EDatabaseDamaged(e.Detail(), fileName_);
      message = e.what();
    } catch (const std::exception& e) {
      if (withPassword) throw;
      message = e.what();
    } catch (...) {
      if (withPassword) throw;
      message = "unknown error";
    }
    if (Name().empty()) SetNameValue(FileNameOnly(fileName_));
    if (!alreadyFailed) SetNameValue(Name() + " (" + message + ")");
    return;
  }
  // A file of a version without users leaves the default user.
  EnsureUsers();
  // The session: the first user, or on a reload the current one again.
  // A session of a Windows account or group on a reload is kept as it is (the workspace set
  // it up); a database user is logged on again.
  if (Users().Count() == 0) {
    Logout();
  } else if (reloading_) {
    const TGuid current = SessionGuids().at(0);
    const TPwdBaseUser* user = Users().FindByGuid(current);
    if (user == nullptr || user->Kind() == kUserKindDatabaseUser) Login(current);
  } else {
    Login(Users().GetItem(0)->Guid());
  }
  loadFailed_ = false;
}

void TPwdBase::ReadBody(TCryptStream& c) {
  const uint16_t major = versionMajor_;
  const uint16_t full = version_;
  SetNameValue(c.ReadString(true));                                                         // 1
  description_ = major >= version_gate::kDescription ? c.ReadString(true) : std::string();  // 2
  if (major >= version_gate::kUsers) {
    users_.LoadFromStream(c);  // 3
    usersPending_ = false;
    requireLogon_ = c.ReadValue<uint8_t>(false) != 0;  // 4
    LoadChangesLog(c);                                 // 5
    LoadRootFieldList(c);                              // 6 (migrated below 180)
  } else {
    if (changesLog_ != nullptr) changesLog_->Clear();
    requireLogon_ = false;
    CreateOwnFields(1);
  }
  logChanges_ = major >= version_gate::kLogChanges ? c.ReadValue<uint8_t>(false) != 0 : true;  // 7
  autoLogonWindowsUser_ =
      major >= version_gate::kAutoLogon ? c.ReadValue<uint8_t>(false) != 0 : false;  // 8
  concurrentWrite_ =
      major >= version_gate::kConcurrentWrite ? c.ReadValue<uint8_t>(false) != 0 : false;  // 9
  if (major >= version_gate::kBodyGuid && full < version_gate::kHeaderGuid) {              // 10
    TGuid g;
    c.ReadData(g.bytes.data(), 16, false);
    if (!g.IsNull() || IsOpen()) SetGuid(g);
  }
  if (major >= version_gate::kLogServer) {
    logUserActions_ = c.ReadValue<uint8_t>(false) != 0;  // 11
    logServer_ = c.ReadString(false);                    // 12
    {
      const SecureBuffer p = c.ReadSecret(false);  // 13
      logServerPassword_ =
          ProtectString(std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
    }
    logServerCertificate_ = c.ReadString(false);  // 14
  } else {
    logUserActions_ = false;
    logServer_.clear();
    logServerPassword_.clear();
    logServerCertificate_.clear();
  }
  if (major >= version_gate::kIcons) {
    LoadIcons(c);  // 15
  } else {
    if (icons_ != nullptr) icons_->Clear();
  }
  if (full >= version_gate::kSaveCounter) {
    backupFolder_ = c.ReadString(false);                                    // 16
    backupCopies_ = static_cast<int32_t>(c.ReadValue<uint32_t>(false));     // 17
    inactiveTimeout_ = static_cast<int32_t>(c.ReadValue<uint32_t>(false));  // 18
    options_ = c.ReadValue<uint32_t>(false);                                // 19
  } else {
    backupFolder_.clear();
    backupCopies_ = 0;
    inactiveTimeout_ = 0;
    options_ = 0;
  }
  // Read without the password, the tree is left out unless asked for.
  if (!IsOpen() && !readsPlainTree_) return;
  LoadRootItems(c);  // 20, 21 (from full 22000), 22
}

}  // namespace pelorin
