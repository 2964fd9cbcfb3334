/*
 * Sends the actions of a database's users to its log server and reads the log back, through one
 * client that the database owns. LogActionToServer and GetLogEntries go through ConnectLogServer,
 * which connects, logs in, attaches the service and calls ConnectLog before it marks the client
 * ready. A failed attempt drops the client and asks the user through LogServerError, whose answer
 * ends or repeats the loop. Since that dialog can lead to changed database properties,
 * LogUserActions is tested again after connecting. Port, time-outs and dialogs come from one
 * shared settings object.
 */
#include "logclient/action_log_client.h"

#include <exception>
#include <string_view>

#include "crypto/base64.h"
#include "crypto/exception.h"
#include "crypto/password_digest.h"
#include "crypto/secure_wipe.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/users/rights.h"
#include "logclient/errors.h"

namespace pelorin {

namespace {

constexpr char kLogService[] = "LogSvc";

// A digest that stands for a password: wiped when it goes out of scope.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  ~WipedText() { SecureZero(text_.data(), text_.size()); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  const std::string& Get() const { return text_; }

 private:
  std::string text_;
};

std::string MessageOf(const std::exception& e) { return e.what(); }

// Null when the database has no client and also when its client is of another type; GetLogClient
// then installs a new one.
TVornakClient* ExistingClient(TPwdBase& database) {
  return dynamic_cast<TVornakClient*>(database.LogClient());
}

TVariant GuidText(const TGuid& guid) { return TVariant::String(GuidToStringNoBraces(guid)); }

// Without an error_box the answer is IDCANCEL, so a failed connection is not retried and the
// caller gets false.
int ShowErrorBox(const std::string& text, const std::vector<TLogBoxButton>& buttons) {
  const TLogClientSettings& settings = LogClientSettings();
  return settings.error_box ? settings.error_box(text, buttons) : IDCANCEL;
}

std::optional<std::string> OptionalText(const TVariant& v) {
  if (v.IsNull() || v.IsEmpty()) return std::nullopt;
  return v.AsString();
}

}  // namespace

TLogClientSettings& LogClientSettings() {
  static TLogClientSettings settings;
  return settings;
}

TVornakClient::TVornakClient(const std::string& host, const std::string& port,
                             uint32_t default_timeout, uint32_t transport_timeout)
    : TngClient(
          [&] {
            // The base class takes the transport as a constructor argument, so it is set up here
            // before the base exists.
            auto transport = std::make_unique<TngTCPTransport>();
            transport->SetHost(host);
            transport->SetPort(port);
            transport->SetUseSSL(true);
            transport->SetTimeout(transport_timeout);
            return transport;
          }(),
          default_timeout, true) {
  SetAppName("Pelorin");
}

// The listener calls this object's virtual functions: it stops while the object is whole.
TVornakClient::~TVornakClient() { SetActive(false); }

TngTCPTransport& TVornakClient::TcpTransport() const {
  return *static_cast<TngTCPTransport*>(Transport());
}

void TVornakClient::SetCaCertificates(std::string pem) {
  TcpTransport().SetCaCertificates(std::move(pem));
}

std::string TranslateLogServerMessage(const std::string& message) {
  if (message == "@@badpwd") return "The password is incorrect.";
  if (message == "@@baddbreg") return "Database is not registered or its registration is invalid.";
  return message;
}

void TVornakClient::RaiseQueuedError() {
  try {
    TngClient::RaiseQueuedError();
  } catch (const std::exception& e) {
    throw Exception(TranslateLogServerMessage(e.what()));
  }
}

TVornakClient& GetLogClient(TPwdBase& database) {
  if (TVornakClient* client = ExistingClient(database)) return *client;
  const TLogClientSettings& settings = LogClientSettings();
  auto client = std::make_unique<TVornakClient>(
      database.LogServer(), settings.port, settings.default_timeout, settings.transport_timeout);
  client->SetOwnerThreadLink(settings.owner_link);
  // Taken before the move, which leaves `client` empty while the object itself lives on in the
  // database.
  TVornakClient& result = *client;
  database.SetLogClient(std::move(client));
  return result;
}

void FreeLogClient(TPwdBase& database) { database.SetLogClient(nullptr); }

// True does not prove that a client exists: a database that logs nothing also gives true, so
// callers test LogUserActions before they use the client. A ready client returns at once, and
// `user` and `password` then go unused.
bool ConnectLogServer(TPwdBase& database, const std::string& user, const std::string& password) {
  if (!database.LogUserActions()) return true;
  TWaitScope busy;
  for (;;) {
    std::string message;
    try {
      TVornakClient& client = GetLogClient(database);
      if (client.Ready()) return true;
      // A client that never finished connecting is not reused: start from a closed one.
      if (client.IsConnected()) client.SetActive(false);
      // The CA travels in memory only; nothing is written to disk.
      client.SetCaCertificates(database.LogServerCertificate());
      client.SetActive(true);
      {
        // The inner block ends the digest's life, and so wipes it, as soon as Login returns or
        // throws.
        WipedText credential(Sha1DigestBase64(password));
        client.Login(user, credential.Get());
      }
      client.AttachService(kLogService);
      {
        // This password comes from the database and is separate from the `password` argument. The
        // view carries its length, so a zero byte does not cut it short.
        SecureBuffer log_password = database.GetLogServerPassword();
        WipedText digest(Sha1DigestBase64(std::string_view(
            reinterpret_cast<const char*>(log_password.data()), log_password.size())));
        client.CallMethodWithArgs("ConnectLog",
                                  {GuidText(database.Guid()), TVariant::String(digest.Get())});
      }
      // Comes last, so that a throw in an earlier step leaves the client not ready.
      client.SetReady(true);
      return true;
    } catch (const std::exception& e) {
      message = MessageOf(e);
    }
    // Read before the client is freed. If the link still stands, the failure came after
    // connecting, for example a refused password, and Retry is not offered; if there is no link,
    // it is.
    TVornakClient* client = ExistingClient(database);
    const bool connected = client != nullptr && client->IsConnected();
    // Whatever the answer, a client that failed to connect is never used again.
    FreeLogClient(database);
    TLogServerErrorOptions options;
    options.connecting = true;
    options.setup_allowed = true;
    options.retry_allowed = !connected;
    if (!LogServerError(database, options, message)) return false;
    // Setup may have switched logging off, which leaves nothing to connect.
    if (!database.LogUserActions()) return true;
  }
}

bool LogActionToServer(TPwdBase& database, int32_t action, const TGuid* itemGuid, int32_t fieldId,
                       const TGuid* userGuid, const std::string* sid, const std::string& details) {
  if (!database.LogUserActions()) return true;
  TWaitScope busy;
  if (!ConnectLogServer(database, "", "")) return false;
  // Without this test, logging switched off in Setup would let GetLogClient make an unconnected
  // client for the call below.
  if (!database.LogUserActions()) return true;
  std::string message;
  try {
    TGuid user;
    if (userGuid != nullptr) {
      user = *userGuid;
    } else {
      database.GetUserGuid(user);
    }
    const std::string& name = sid != nullptr ? *sid : database.LoginName();
    // Field id -1 travels as null, whereas 0 is sent as a real id.
    GetLogClient(database).CallMethodWithArgs(
        "LogAction",
        {TVariant::Integer(action), GuidText(user), TVariant::String(Base64EncodeString(name)),
         itemGuid != nullptr ? GuidText(*itemGuid) : TVariant::Null(),
         fieldId != -1 ? TVariant::Integer(fieldId) : TVariant::Null(), TVariant::String(details)});
    return true;
  } catch (const std::exception& e) {
    message = MessageOf(e);
  }
  // Only OK is offered: the answer changes nothing.
  static_cast<void>(LogServerError(database, {}, message));
  // The client is freed by now, so the next logged action connects afresh.
  return false;
}

bool LogServerError(TPwdBase& database, const TLogServerErrorOptions& options,
                    const std::string& message) {
  std::string text = "Cannot log user action.";
  if (options.connecting) text += "\rCannot connect to log server.";
  text += "\r\r" + message;

  const TLogClientSettings& settings = LogClientSettings();
  const bool setup = options.setup_allowed && settings.LoggingDatabaseOpen &&
                     settings.main_window_exists && settings.main_window_exists() &&
                     settings.database_properties;
  std::vector<TLogBoxButton> buttons;
  if (options.retry_allowed) buttons.push_back({"Retry", kLogBoxRetry});
  if (setup) buttons.push_back({"Setup...", kLogBoxSetup});
  if (options.retry_allowed || setup) {
    buttons.push_back({"Cancel", IDCANCEL});
  } else {
    buttons.push_back({"OK", IDOK});
  }
  const int answer = ShowErrorBox(text, buttons);

  bool result = false;
  if (answer == kLogBoxRetry && options.retry_allowed) {
    result = true;
  } else if (answer == kLogBoxSetup && setup) {
    if (settings.reset_busy) settings.reset_busy();
    // The right is tested again after the dialog, since a logon alone does not prove administrator
    // rights.
    if (!database.HasRight(kRightAdmin, true) && settings.login_dialog) {
      settings.login_dialog(database);
    }
    if (database.HasRight(kRightAdmin, true)) {
      // The host and certificate are read when a client is made and connected, so the old one goes
      // before the properties can change them.
      FreeLogClient(database);
      result = settings.database_properties(database);
    } else {
      ShowErrorBox(kAccessDenied, {{"OK", IDOK}});
    }
    CallBeginWait();
  }
  // Every answer but Retry ends the client.
  if (answer != kLogBoxRetry) FreeLogClient(database);
  // The windows the box covered are drawn again before the caller goes on.
  if (settings.owner_link) settings.owner_link->PumpMessages(false);
  return result;
}

void InstallLogClient() { EngineRunState().LogUserActionProc = &LogActionToServer; }

std::vector<TLogEntry> ParseLogRows(const TVariant& result) {
  std::vector<TLogEntry> rows;
  if (result.IsNull() || result.IsEmpty()) return rows;
  if (!result.IsArray()) throw EngError("Invalid log data.");
  const TSafeArray& table = result.ArrayRef();
  if (table.DimCount() != 2) throw EngError("Invalid log data.");
  if (table.ElementCount() == 0) return rows;
  // An empty table has returned already, so its column count is not checked; columns beyond the
  // ninth are ignored.
  if (table.Bounds()[1].count < 9) throw EngError("Invalid log data.");
  // The array may start at any index: with a low bound of 1, the date is in column 1 and the text
  // in column 9.
  const int32_t c0 = table.LowBound(1);
  // The 64-bit counter can pass a high bound of 2147483647 without overflow.
  for (int64_t r = table.LowBound(0); r <= table.HighBound(0); ++r) {
    const auto row = static_cast<int32_t>(r);
    auto cell = [&](int32_t column) { return table.Get({row, c0 + column}); };
    TLogEntry entry;
    entry.date = cell(0).AsDouble();
    entry.action = cell(1).AsInteger();
    entry.user_guid = cell(2).AsString();
    entry.user_name64 = OptionalText(cell(3));
    entry.item_guid = OptionalText(cell(4));
    const TVariant field = cell(5);
    if (!field.IsNull() && !field.IsEmpty()) entry.field_id = field.AsInteger();
    entry.computer = cell(6).AsString();
    entry.ip = cell(7).AsString();
    entry.text = OptionalText(cell(8));
    rows.push_back(std::move(entry));
  }
  return rows;
}

std::optional<std::vector<TLogEntry>> GetLogEntries(TPwdBase& database, const TLogQuery& query) {
  if (!ConnectLogServer(database, "", "")) return std::nullopt;
  if (!database.LogUserActions()) return std::nullopt;
  TWaitScope busy;
  // Nothing is caught here, unlike in LogActionToServer. A missing item or user goes out as an
  // empty text, not as null.
  const TVariant result = GetLogClient(database).CallMethodWithArgs(
      "GetLog", {query.item != nullptr ? GuidText(*query.item) : TVariant::String(""),
                 TVariant::Double(query.date_from), TVariant::Double(query.date_to),
                 TVariant::Integer(query.action),
                 query.user != nullptr ? GuidText(*query.user) : TVariant::String(""),
                 TVariant::String(query.computer)});
  return ParseLogRows(result);
}

}  // namespace pelorin
