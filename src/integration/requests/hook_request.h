#pragma once

// The program's end of the browser side's three requests: store the web form the user sees as a
// record, fill it from a record, put a generated password into the focused input. The browser
// side writes the form into the shared form-data block and posts a window message (or starts the
// program with its command word); the main window's message hook turns each message into one
// HandleHookRequest, which frames the request and runs its handler on the form it read.

#include <cstdint>
#include <functional>

namespace pelorin {

class TFormData;

// The request messages (application range), lParam 0: the program was started only for this
// request and quits when it ends.
inline constexpr uint32_t WM_SAVEFORM = 0x8001;
inline constexpr uint32_t WM_FILLFORM = 0x8002;
inline constexpr uint32_t WM_GENPWD = 0x8003;

using HookRequestHandler = std::function<void(TFormData& form)>;

// One request: the form read from the shared block, the handler run on it, any error shown,
// the program's windows and the foreground restored; quits afterwards when `quit_after`. A
// request that arrives while one runs is dropped (and does not quit either).
void HandleHookRequest(bool quit_after, const HookRequestHandler& handler);
// False while a request runs; otherwise marks one as running and forgets what an earlier one
// hid.
[[nodiscard]] bool BeginHookRequest();
// Ends the request: the application hidden again when it was, the busy mark cleared, the main
// window's tree and list refreshed and the hidden windows shown again, and the hook's request
// words cleared.
void EndHookRequest();

// The three handlers, each on the form read for the request.
void SaveWebFormAsRecord(TFormData& form);
void FillWebFormFromRecord(TFormData& form);
void GeneratePasswordIntoField(TFormData& form);

// What lParam of the fill message tells the browser side.
enum class FillSource : uint32_t {
  kRecord = 0,             // values from a record
  kGeneratedPassword = 1,  // a generated password
};
// Sends a filled form back to the browser: writes it into the shared block (making the block,
// its mutex and its loaded event when missing), posts HA_FILLFORM to the form's window (to its
// thread when the window is 0) and waits up to 3,000 ms (by the program's clock) for the browser
// to take it; when it did not, the form is taken back out of the block and "Cannot fill form.
// Target window is not responding." is shown.
void SendFormDataToWindow(TFormData& form, FillSource source);

}  // namespace pelorin
