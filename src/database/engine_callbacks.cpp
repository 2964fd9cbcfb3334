#include "database/engine_callbacks.h"

#include "crypto/exception.h"

namespace pelorin {

TWaitProc BeginWaitProc;
TWaitProc EndWaitProc;
TMsgBoxProc MsgBoxProc;
TResStringProc ResStringProc;

std::string EngineText(std::string_view english) {
  return ResStringProc ? ResStringProc(english) : std::string(english);
}

void CallBeginWait() {
  if (BeginWaitProc) {
    BeginWaitProc();
  }
}

void CallEndWait() {
  if (EndWaitProc) {
    EndWaitProc();
  }
}

int CallMsgBox(const std::string& text, uint32_t flags) {
  if (MsgBoxProc) {
    return MsgBoxProc(text, flags);
  }
  return IDOK;
}

TWaitScope::~TWaitScope() {
  try {
    CallEndWait();
  } catch (...) {
    // A destructor may not throw; the busy indication is the application's own business.
  }
}

void RaiseAccessDenied() { throw Exception(kAccessDenied); }

}  // namespace pelorin
