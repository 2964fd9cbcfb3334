#include "integration/forms/shared_form_data.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "crypto/exception.h"
#include "integration/forms/system_routines.h"
#include "platform/shared_objects/named_event.h"
#include "platform/system/system_error.h"
#include "platform/text_time/clock.h"

namespace pelorin {

namespace {

constexpr size_t kStampOffset = 0;
constexpr size_t kSizeOffset = 4;

uint32_t GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

[[noreturn]] void ThrowMutexTimeout() { throw Exception("Cannot accure mutex."); }

// The block's file was made smaller by another process while it was mapped: what the view holds
// since is the program's own, neither the other side's form nor seen by it.
void CheckNotCut(const SharedMappingView& view) {
  if (view.Cut()) throw Exception("Shared buffer was cut short by another program.");
}

// Tells the writer that the form was taken: sets the loaded event when it exists.
void SignalFormTaken() {
  if (std::unique_ptr<NamedEvent> loaded = NamedEvent::Open(kFormDataLoadedEventName)) {
    loaded->Set();
  }
}

// The form's bytes taken out of a mapped block under its mutex; the block is emptied whatever
// it held. Throws the block's read errors after emptying it.
std::string TakeFormBytes(uint8_t* block) {
  const uint32_t size = GetU32(block + kSizeOffset);
  const bool valid = size != kSharedFormDataOverflow && size <= kSharedFormDataMaxForm;
  std::string bytes;
  if (valid && size != 0) {
    bytes.assign(reinterpret_cast<const char*>(block + kSharedFormDataHeaderSize), size);
  }
  // Empty the block: the header, and the data that a valid size covers (it may hold passwords).
  if (valid) explicit_bzero(block + kSharedFormDataHeaderSize, size);
  explicit_bzero(block, kSharedFormDataHeaderSize);
  if (!valid) throw Exception("Shared buffer overflow.");
  if (size == 0) throw Exception("Shared buffer is empty.");
  return bytes;
}

}  // namespace

bool WriteFormDataToShared(const TFormData& form, const SharedMapping& mapping, NamedMutex& mutex) {
  std::unique_ptr<SharedMappingView> view = mapping.Map();
  if (view == nullptr || view->Size() < kSharedFormDataSize) {
    if (view != nullptr) errno = EINVAL;
    throw Exception("MapViewOfFile: " + LastErrorText());
  }
  NamedMutexLock lock(mutex, kFormDataMutexWait);
  if (!lock.Locked()) ThrowMutexTimeout();
  uint8_t* block = view->Data();
  const uint32_t now = GetTickCount();
  const uint32_t size = GetU32(block + kSizeOffset);
  if (size != 0 && !TickElapsed(now, GetU32(block + kStampOffset), kFreshFormMilliseconds)) {
    return false;  // a form that nobody has taken yet
  }
  std::string bytes = form.SaveToString();
  if (bytes.size() <= kSharedFormDataMaxForm) {
    std::memcpy(block + kSharedFormDataHeaderSize, bytes.data(), bytes.size());
    PutU32(block + kSizeOffset, static_cast<uint32_t>(bytes.size()));
  } else {
    PutU32(block + kSizeOffset, kSharedFormDataOverflow);
  }
  PutU32(block + kStampOffset, now);
  explicit_bzero(bytes.data(), bytes.size());  // the values may hold passwords
  CheckNotCut(*view);
  return true;
}

void ReadFormDataFromShared(TFormData* form, const SharedMapping& mapping, NamedMutex& mutex) {
  std::unique_ptr<SharedMappingView> view = mapping.Map();
  if (view == nullptr) ThrowLastSystemError("System error.");
  std::string bytes;
  try {
    if (view->Size() < kSharedFormDataSize) throw Exception("Shared buffer overflow.");
    NamedMutexLock lock(mutex, kFormDataMutexWait);
    if (!lock.Locked()) ThrowMutexTimeout();
    try {
      bytes = TakeFormBytes(view->Data());
    } catch (const Exception&) {
      CheckNotCut(*view);  // the emptiness of a cut block is not the other side's
      throw;
    }
    CheckNotCut(*view);
  } catch (...) {
    explicit_bzero(bytes.data(), bytes.size());
    view.reset();
    SignalFormTaken();
    throw;
  }
  view.reset();
  SignalFormTaken();
  if (form != nullptr) form->LoadFromString(bytes);
  explicit_bzero(bytes.data(), bytes.size());
}

bool WaitForFormTaken(NamedEvent& loaded, uint32_t milliseconds) {
  // A wait on the event itself for the first moments: a prompt peer is seen at once.
  constexpr uint32_t kPromptWait = 5;
  constexpr uint32_t kPoll = 1;
  if (loaded.Wait(std::min(milliseconds, kPromptWait))) return true;
  Clock& clock = AppClock();
  const uint32_t start = clock.TickCount();
  while (!loaded.IsSet()) {
    if (TickElapsed(clock.TickCount(), start, milliseconds)) return false;
    clock.Sleep(kPoll);
  }
  return true;
}

void ReadFormDataFromSharedMemory(TFormData* form) {
  std::unique_ptr<SharedMapping> mapping =
      SharedMapping::Open(kFormDataBlockName, kSharedFormDataSize);
  if (mapping == nullptr) return;
  std::unique_ptr<NamedMutex> mutex = NamedMutex::Open(kFormDataMutexName);
  if (mutex == nullptr) {
    throw Exception(std::string("Cannot open shared buffer mutex.\r") + LastErrorText());
  }
  ReadFormDataFromShared(form, *mapping, *mutex);
}

}  // namespace pelorin
