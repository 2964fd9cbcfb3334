#include <memory>
#include <string>

#include "crypto/exception.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "integration/forms/form_data.h"
#include "integration/forms/shared_form_data.h"
#include "integration/hooks/hook_action_message.h"
#include "integration/hooks/integrity_label.h"
#include "integration/requests/hook_request.h"
#include "platform/program/program_paths.h"
#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/named_mutex.h"
#include "platform/shared_objects/shared_mapping.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

// How long the browser side has to take the filled form.
constexpr uint32_t kFillTakenWait = 3000;

// How often a fill looks again at a block that still holds a form nobody has taken.
constexpr uint32_t kBusyBlockPoll = 10;

// The hook of this process, installed for one fill when none is in place, removed afterwards
// only when this fill installed it.
class HookForFill {
 public:
  HookForFill() {
    if (integration_ != nullptr)
      installed_ = integration_->CallHookLibrary(true, "", ProgramPath());
  }
  ~HookForFill() {
    if (integration_ != nullptr && installed_ == 1) {
      static_cast<void>(integration_->CallHookLibrary(false, "", ProgramPath()));
    }
  }
  HookForFill(const HookForFill&) = delete;
  HookForFill& operator=(const HookForFill&) = delete;

 private:
  gui::IntegrationServices* integration_ = gui::Services().integration;
  uint8_t installed_ = 0;
};

std::unique_ptr<SharedMapping> OpenOrCreateBlock() {
  std::unique_ptr<SharedMapping> mapping =
      SharedMapping::Open(kFormDataBlockName, kSharedFormDataSize);
  if (mapping == nullptr) {
    mapping = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
    hooks::SetKernelObjectLowIntegrity(*mapping);
  }
  return mapping;
}

// The loaded event; nullptr when it cannot be had (then nothing is waited for).
std::unique_ptr<NamedEvent> LoadedEvent() {
  try {
    std::unique_ptr<NamedEvent> event =
        NamedEvent::Create(kFormDataLoadedEventName, EventReset::kManual, false);
    hooks::SetKernelObjectLowIntegrity(*event);
    return event;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Writes the form into the block, trying again while the block holds a fresh form that nobody
// has taken, for as long as such a form stays fresh. False when it could not be written.
bool WriteWhenFree(const TFormData& form, const SharedMapping& mapping, NamedMutex& mutex) {
  Clock& clock = AppClock();
  const uint32_t start = clock.TickCount();
  while (!WriteFormDataToShared(form, mapping, mutex)) {
    clock.Sleep(kBusyBlockPoll);
    if (TickElapsed(clock.TickCount(), start, kFreshFormMilliseconds)) return false;
  }
  return true;
}

std::unique_ptr<NamedMutex> OpenOrCreateMutex() {
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Open(kFormDataMutexName);
  if (mutex == nullptr) {
    mutex = NamedMutex::Create(kFormDataMutexName);
    hooks::SetKernelObjectLowIntegrity(*mutex);
  }
  return mutex;
}

// Empties the block the way a read does, the form that nobody took with it.
void DiscardUntakenForm(const SharedMapping& mapping, NamedMutex& mutex) {
  try {
    ReadFormDataFromShared(nullptr, mapping, mutex);
  } catch (const Exception&) {
    // Taken at the last moment (the block is empty), or the mutex was not had: nothing to undo.
  }
}

}  // namespace

void SendFormDataToWindow(TFormData& form, FillSource source) {
  if (hooks::HookActionMessage() == 0) return;
  bool responding = true;
  {
    HookForFill hook;
    std::unique_ptr<SharedMapping> mapping = OpenOrCreateBlock();
    std::unique_ptr<NamedEvent> loaded = LoadedEvent();
    std::unique_ptr<NamedMutex> mutex = OpenOrCreateMutex();
    // A block still holding an unread form is left alone; when it stays so, nothing is posted:
    // the browser side would take the other form for the fill.
    if (!WriteWhenFree(form, *mapping, *mutex)) {
      responding = false;
    } else {
      // Cleared once the filled form is in the block, so that the wait below sees this form
      // taken, not one that was taken before or while the fill waited for the block. The
      // browser side takes the filled form only when told to, below.
      if (loaded != nullptr) loaded->Reset();
      // A target that is gone does not take the form either, which the wait tells.
      static_cast<void>(hooks::PostHookAction(form.Window, form.ThreadId,
                                              hooks::HookAction::HA_FILLFORM,
                                              static_cast<int64_t>(source)));
      if (loaded != nullptr) responding = WaitForFormTaken(*loaded, kFillTakenWait);
      // A form nobody took is taken back: the record's values do not stay in the block, and a
      // browser that wakes up later does not fill a page the user was told was not filled.
      if (!responding) DiscardUntakenForm(*mapping, *mutex);
    }
  }
  if (!responding) {
    MsgBox(LoadResString("Cannot fill form. Target window is not responding."), MB_ICONHAND);
  }
}

}  // namespace pelorin
