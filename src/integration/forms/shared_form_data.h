#pragma once

#include <cstddef>
#include <cstdint>

#include "integration/forms/form_data.h"
#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/named_mutex.h"
#include "platform/shared_objects/shared_mapping.h"

namespace pelorin {

// The block "RJV_FormData" through which the browser side and the program hand each other one
// web form, with the mutex that guards every access and the event that tells the writer the
// form was taken. Layout (little-endian): u32 Stamp (the tick count of the last write, 0 after
// a read), u32 Size (0 empty, 0xFFFFFFFF the form did not fit), then Size bytes of
// TFormData::SaveToString.
inline constexpr const char* kFormDataBlockName = "RJV_FormData";
inline constexpr const char* kFormDataMutexName = "RJV_FormData_Mutex";
inline constexpr const char* kFormDataLoadedEventName = "RJV_FormDataLoadedEvent";
inline constexpr size_t kSharedFormDataSize = 65536;
inline constexpr size_t kSharedFormDataHeaderSize = 8;
inline constexpr size_t kSharedFormDataMaxForm = kSharedFormDataSize - kSharedFormDataHeaderSize;
inline constexpr uint32_t kSharedFormDataOverflow = 0xFFFFFFFF;
// A form stays unread (a second writer leaves it alone) this long after its Stamp.
inline constexpr uint32_t kFreshFormMilliseconds = 3000;
// The longest wait for the mutex.
inline constexpr uint32_t kFormDataMutexWait = 3000;

// Writes the form into the block. True when it was written (also when it was too large and only
// the overflow mark was stored); false when the block still holds a fresh form that nobody has
// taken. Throws "MapViewOfFile: ..." when the block cannot be mapped, "Cannot accure mutex."
// when the mutex is not had within 3,000 ms.
[[nodiscard]] bool WriteFormDataToShared(const TFormData& form, const SharedMapping& mapping,
                                         NamedMutex& mutex);

// Takes the form out of the block into `form` (nullptr: only empties the block) and sets
// "RJV_FormDataLoadedEvent" when it exists, also when the read fails. Throws "Cannot accure
// mutex.", "Shared buffer overflow." (the form did not fit, or the stated size is beyond the
// block), "Shared buffer is empty.", and the form's read error.
void ReadFormDataFromShared(TFormData* form, const SharedMapping& mapping, NamedMutex& mutex);

// Whether the form written into the block was taken (the loaded event set) within
// `milliseconds`. The other side usually takes it at once, which the event itself tells without
// delay; a longer wait is counted by the program's clock, so that a test's manual clock runs it
// out at once.
[[nodiscard]] bool WaitForFormTaken(NamedEvent& loaded, uint32_t milliseconds);

// ReadFormDataFromShared over the objects opened by name. Returns at once when there is no block
// (`form` stays as it was); throws "Cannot open shared buffer mutex.\r<system message>" when the
// block exists without its mutex.
void ReadFormDataFromSharedMemory(TFormData* form);

}  // namespace pelorin
