/*
 * Routes the engine's waits, messages and text lookups through hooks kept in one shared state; an
 * empty hook means no wait call, IDOK or the English text.
 */
#include "database/engine_callbacks.h"

#include "crypto/exception.h"

namespace pelorin {

EngineState& EngineRunState() {
  // Built on the first call, so it exists even for a caller that runs during static
  // initialisation.
  static EngineState state;
  return state;
}

std::string EngineText(std::string_view english) {
  const TResStringProc& text = EngineRunState().ResStringProc;
  return text ? text(english) : std::string(english);
}

void CallBeginWait() {
  if (const TWaitProc& wait = EngineRunState().BeginWaitProc) {
    wait();
  }
}

void CallEndWait() {
  if (const TWaitProc& wait = EngineRunState().EndWaitProc) {
    wait();
  }
}

int CallMsgBox(const std::string& text, uint32_t flags) {
  if (const TMsgBoxProc& box = EngineRunState().MsgBoxProc) {
    return box(text, flags);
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
