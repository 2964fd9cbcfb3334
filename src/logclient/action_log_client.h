#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/file/log_client_link.h"
#include "logclient/client.h"
#include "logclient/owner_thread_link.h"
#include "logclient/tcp_transport.h"
#include "platform/system/guid.h"

namespace pelorin {

class TPwdBase;

// The client of a database's action-log server: a remote-call client over TLS that trusts only
// the database's CA certificate. It counts as ready only once "ConnectLog" has named the
// database to the server; a client that is not ready is never used for logging.
class TVornakClient : public TngClient, public TPwdLogClient {
 public:
  TVornakClient(const std::string& host, const std::string& port, uint32_t default_timeout,
                uint32_t transport_timeout);
  ~TVornakClient() override;

  TngTCPTransport& TcpTransport() const;
  // PEM text of the CA certificates the server's certificate must chain to (kept in memory).
  void SetCaCertificates(std::string pem);
  bool Ready() const { return ready_; }
  void SetReady(bool value) { ready_ = value; }

  // Raises the queued server error as a plain Exception, with "@@badpwd" and "@@baddbreg"
  // turned into the messages the user reads.
  void RaiseQueuedError() override;

 private:
  bool ready_ = false;
};

// Translates the server's reserved error texts; any other text is returned as it is.
std::string TranslateLogServerMessage(const std::string& message);

// The buttons of the log client's error box, by the ids the box answers with (Retry has the
// message box's IDRETRY value; OK and Cancel are IDOK and IDCANCEL).
struct TLogBoxButton {
  std::string caption;
  int id;
};
inline constexpr int kLogBoxRetry = 4;
inline constexpr int kLogBoxSetup = 20;

// What the program around the client provides. The shell sets the dialogs, the error box and the
// busy reset (the busy indication itself goes through the engine's wait callbacks); tests set a
// free port and short time-outs. The client shows nothing itself.
struct TLogClientSettings {
  std::string port = kLogServerPort;
  uint32_t default_timeout = 30000;    // reply time-out of the calls
  uint32_t transport_timeout = 30000;  // connect, handshake and each read or write
  // The user-interface thread's link (set by the shell): the waiting calls keep the windows
  // drawn, and errors that come while no call waits reach that thread.
  std::shared_ptr<OwnerThreadLink> owner_link;
  // True while the main window exists (with its tree); "Setup..." needs it.
  std::function<bool()> main_window_exists;
  // The logon dialog (administrator logon); true when a user logged on.
  std::function<bool(TPwdBase&)> login_dialog;
  // The database properties dialog on its action-log page; true when confirmed.
  std::function<bool(TPwdBase&)> database_properties;
  // A modal box with the error icon, `text` and `buttons` in order (the first is the default);
  // returns the id of the button pressed, IDCANCEL when the box was closed. Unset: nothing is
  // shown and the answer is IDCANCEL.
  std::function<int(const std::string& text, const std::vector<TLogBoxButton>& buttons)> error_box;
  // Ends the busy indication whatever its depth, before the dialogs of "Setup..." run.
  std::function<void()> reset_busy;
  // Set by the shell while it logs the opening of a database; "Setup..." is offered only then.
  // The shell sets it on the GUI thread and LogServerError, whose box runs there, reads it: no
  // other thread may touch it.
  bool LoggingDatabaseOpen = false;
};
TLogClientSettings& LogClientSettings();

// The database's client, made on first use (not connected); FreeLogClient disconnects and frees
// it.
TVornakClient& GetLogClient(TPwdBase& database);
void FreeLogClient(TPwdBase& database);

// Connects the database's client unless it is ready: TLS, login with the SHA-1 digest of
// `password`, service "LogSvc", "ConnectLog". A failure frees the client and asks the user
// (LogServerError) whether to retry. True when ready or when the database does not log
// actions.
[[nodiscard]] bool ConnectLogServer(TPwdBase& database, const std::string& user,
                                    const std::string& password);

// Sends one action ("LogAction"). Nil user GUID: the session's user; nil sid: the database's
// LoginName; item GUID nil and field id -1 travel as null. False when the action was not
// logged; the caller must not go on with the action then.
[[nodiscard]] bool LogActionToServer(TPwdBase& database, int32_t action, const TGuid* itemGuid,
                                     int32_t fieldId, const TGuid* userGuid, const std::string* sid,
                                     const std::string& details);

// What the error dialog offers.
struct TLogServerErrorOptions {
  // The failure came while connecting: the text says "Cannot connect to log server.".
  bool connecting = false;
  // "Setup..." may be offered (it is, while a database open is logged and the main window
  // exists).
  bool setup_allowed = false;
  // "Retry" is offered.
  bool retry_allowed = false;
};

// The error dialog: Retry / "Setup..." / Cancel as allowed. True means try again (or, after
// "Setup...", that the properties were confirmed). Cancel frees the client.
[[nodiscard]] bool LogServerError(TPwdBase& database, const TLogServerErrorOptions& options,
                                  const std::string& message);

// Makes LogActionToServer the engine's LogUserAction hook.
void InstallLogClient();

// One entry of the server's log.
struct TLogEntry {
  double date = 0;  // OLE date
  int32_t action = 0;
  std::string user_guid;
  std::optional<std::string> user_name64;  // base64 text of the user name
  std::optional<std::string> item_guid;
  std::optional<int32_t> field_id;
  std::string computer;
  std::string ip;
  std::optional<std::string> text;
};

struct TLogQuery {
  const TGuid* item = nullptr;  // nil: the whole database
  double date_from = 0;         // OLE dates, 0 = no limit
  double date_to = 0;
  int32_t action = 0;  // 0 any, -1 none of the server's own actions
  const TGuid* user = nullptr;
  std::string computer;
};

// Reads the server's log ("GetLog"). Nullopt when the client could not be connected (the user
// was asked); failures of the call itself raise.
std::optional<std::vector<TLogEntry>> GetLogEntries(TPwdBase& database, const TLogQuery& query);

// The rows of a "GetLog" result: a 2-D array with at least 9 columns, or null/empty.
std::vector<TLogEntry> ParseLogRows(const TVariant& result);

}  // namespace pelorin
