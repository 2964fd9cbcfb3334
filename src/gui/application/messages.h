#pragma once

#include <cstdint>

namespace pelorin::gui {

class Control;

// A window message as handlers receive it: posted or sent to a control (normally a form) and
// handled on the GUI thread, posted ones in the order they were posted. Numbers below 0x400
// are the system's; the program's own start at WM_USER and WM_APP.
struct Message {
  Control* target = nullptr;
  uint32_t msg = 0;
  intptr_t wparam = 0;
  intptr_t lparam = 0;
  intptr_t result = 0;
};

constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_TIMER = 0x0113;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_HOTKEY = 0x0312;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;
// A form's message to itself for work after the current one (a dialog's setting loaded once it
// shows, the record window's icon box dropped down).
constexpr uint32_t WM_DEFERRED = 2024;

// The data block of WM_COPYDATA (lparam points to one while the message is handled).
struct CopyDataStruct {
  uintptr_t data_kind = 0;
  uint32_t size = 0;
  const void* data = nullptr;
};

}  // namespace pelorin::gui
