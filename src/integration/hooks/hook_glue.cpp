#include "integration/hooks/hook_glue.h"

#include "gui/application/application.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "integration/forms/system_routines.h"
#include "integration/hooks/hook_action_message.h"
#include "integration/hooks/hook_contract.h"
#include "integration/hooks/integrity_label.h"
#include "platform/instance/foreign_window_message.h"
#include "platform/program/program_paths.h"
#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/object_namespace.h"
#include "platform/text_time/clock.h"
#include "platform/text_time/text.h"

namespace pelorin::hooks {

namespace {

// The hook of this process, as StartHook installs it and StopHook removes it.
constexpr uint8_t kOwnHookState = 1;
// StartHook's answer when a state was set already.
constexpr uint8_t kStateAlreadySet = 2;

// Removes the alive test's event when the test ends, as closing its only handle would.
class AliveTestEvent {
 public:
  AliveTestEvent() : event_(NamedEvent::Create(kHookTestEventName, EventReset::kManual, false)) {
    // An event left set by an earlier test must not count as this test's answer.
    event_->Reset();
    SetKernelObjectLowIntegrity(*event_);
  }
  ~AliveTestEvent() { NamedEvent::Remove(kHookTestEventName); }
  AliveTestEvent(const AliveTestEvent&) = delete;
  AliveTestEvent& operator=(const AliveTestEvent&) = delete;
  bool IsSet() const { return event_->IsSet(); }

 private:
  std::unique_ptr<NamedEvent> event_;
};

uint32_t AliveTestTarget(uint32_t window) {
  if (window != 0) return IsHookableWindow(window) ? window : 0;
  for (const uint32_t candidate : ListForeignWindows()) {
    if (IsHookableWindow(candidate)) return candidate;
  }
  return 0;
}

}  // namespace

HookGlue::HookGlue(std::string library_path) : library_path_(std::move(library_path)) {}

HookGlue::~HookGlue() = default;

std::string HookGlue::LibraryPath() const {
  return library_path_.empty() ? HookLibraryPath() : library_path_;
}

uint8_t HookGlue::StartHook() {
  if (library_ == nullptr) {
    library_ = HookLibrary::Load(LibraryPath());
    if (library_ == nullptr) return 0;  // the library is a separate product: silently none
  }
  uint8_t result = kStateAlreadySet;
  if (hook_state_ == 0) {
    result = CallHookLibrary(true, "", ProgramPath());
    hook_state_ = result;
  }
  if (result == 0) {
    library_.reset();
    if (!IsWow64()) MsgBox(LoadResString("Unable to install system hook."), MB_ICONHAND);
  }
  return result;
}

void HookGlue::StopHook() {
  if (library_ == nullptr) return;
  if (hook_state_ == kOwnHookState) static_cast<void>(CallHookLibrary(false, "", ProgramPath()));
  library_.reset();
  hook_state_ = 0;
}

void HookGlue::RestartHook() {
  if (hook_state_ != kOwnHookState) return;
  StopHook();
  static_cast<void>(StartHook());
}

uint8_t HookGlue::CallHookLibrary(bool install, const std::string& kind,
                                  const std::string& parameter) {
  if (library_ != nullptr) return library_->Call(install, kind, parameter);
  const std::unique_ptr<HookLibrary> for_the_call = HookLibrary::Load(LibraryPath());
  return for_the_call != nullptr ? for_the_call->Call(install, kind, parameter) : 0;
}

bool IsWow64() { return false; }

bool IsSameBitnessProcess(uint32_t /*window*/) { return true; }

bool IsHookableWindow(uint32_t window) {
  return ForeignWindowExists(window) && IsSameBitnessProcess(window);
}

bool TestHookAlive(uint32_t window) {
  try {
    AliveTestEvent event;
    const uint32_t message = HookActionMessage();
    if (message == 0) return false;
    const uint32_t target = AliveTestTarget(window);
    if (target == 0) return true;  // nothing to test
    static_cast<void>(
        PostForeignMessage(ForeignTarget::kWindow, target,
                           {message, static_cast<int64_t>(HookAction::HA_TESTALIVE), 0}));
    Clock& clock = AppClock();
    const uint32_t posted = clock.TickCount();
    for (;;) {
      if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
      if (event.IsSet()) return true;
      if (static_cast<uint32_t>(clock.TickCount() - posted) > kHookAliveTimeout) return false;
      clock.Sleep(kHookAlivePoll);
    }
  } catch (const Exception&) {
    return false;  // the event could not be made
  }
}

bool IsFingerprintAgentRunning() {
  // Tests that start an agent of their own name it in their namespace, apart from each other's.
  const std::string image = NamespacedName(kFingerprintAgentImage);
  std::vector<ProcessEntry> processes;
  GetProcessList(processes);
  for (const ProcessEntry& process : processes) {
    if (SameText(process.image_name, image)) return true;
  }
  return false;
}

}  // namespace pelorin::hooks
