#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/system/guid.h"

namespace pelorin {

class TPwdBase;

// The engine shows nothing itself. It reaches the application only through these hooks, which
// the application sets at start: a busy indication around file operations and a message box.
// Each may be left empty.
using TWaitProc = std::function<void()>;
// Returns the code of the pressed button (IDOK, IDCANCEL ...).
using TMsgBoxProc = std::function<int(const std::string& text, uint32_t flags)>;
// The text in the interface language for one of the engine's built-in English texts (the
// default field and section names, the system fields' descriptions): the application sets the
// interface language's lookup (LoadResString).
using TResStringProc = std::function<std::string(std::string_view english)>;
// Sends one action to the database's action-log server; true when it was logged. Set by the
// action-log client at start (database/file/log_client_link.h has the action codes).
using TLogUserActionProc =
    std::function<bool(TPwdBase& database, int32_t action, const TGuid* itemGuid, int32_t fieldId,
                       const TGuid* userGuid, const std::string* sid, const std::string& details)>;

// What the application gives the engine for the run: the hooks above and this computer's name
// and address. The start-up sets them before any other thread runs and the shutdown clears them
// after the others ended; in between the engine reads them on the thread that runs its
// operation, which in the program is the GUI thread (the engine's own worker threads, the
// streams', never read them). No thread writes them while another one runs.
struct EngineState {
  TWaitProc BeginWaitProc;
  TWaitProc EndWaitProc;
  TMsgBoxProc MsgBoxProc;
  TResStringProc ResStringProc;
  TLogUserActionProc LogUserActionProc;
  // Name and address of this computer, written into every change record.
  std::string ChangeLogComputerName;
  std::string ChangeLogHostAddress;
};

// The engine's state of the run.
EngineState& EngineRunState();

// ResStringProc(english) when set, else the English text.
std::string EngineText(std::string_view english);

// Message-box flags and answers with their Windows values.
inline constexpr uint32_t MB_OK = 0x00000000;
inline constexpr uint32_t MB_ICONWARNING = 0x00000030;
inline constexpr uint32_t MB_ICONINFORMATION = 0x00000040;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

void CallBeginWait();
void CallEndWait();
// MsgBoxProc(text, flags) when set, else IDOK without showing anything.
int CallMsgBox(const std::string& text, uint32_t flags);

// Brackets a file operation: CallBeginWait now, CallEndWait when the scope ends, also by an
// exception (an exception of the end hook itself is dropped there).
class TWaitScope {
 public:
  TWaitScope() { CallBeginWait(); }
  ~TWaitScope();
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;
};

// Raises Exception kAccessDenied.
[[noreturn]] void RaiseAccessDenied();
inline constexpr const char* kAccessDenied = "Access denied.";

}  // namespace pelorin
