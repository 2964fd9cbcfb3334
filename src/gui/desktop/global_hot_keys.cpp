/*
 * Registers key combinations with the X server so that they reach this program whichever window
 * has the focus. Register turns a virtual-key code into a keysym, then into a keycode, and grabs
 * it on the root window; grabs_ remembers what was grabbed under each id. Key presses arrive in
 * nativeEventFilter, which compares them with grabs_ and posts the call of OnHotKey to the event
 * loop. Off the xcb platform there is no connection, and Register returns false.
 */
#include "gui/desktop/global_hot_keys.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <map>
#include <vector>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {

// X keysyms of the virtual-key codes a hot key may use.
constexpr uint32_t kXkBackSpace = 0xff08, kXkTab = 0xff09, kXkReturn = 0xff0d, kXkPause = 0xff13,
                   kXkScrollLock = 0xff14, kXkEscape = 0xff1b, kXkHome = 0xff50, kXkLeft = 0xff51,
                   kXkUp = 0xff52, kXkRight = 0xff53, kXkDown = 0xff54, kXkPrior = 0xff55,
                   kXkNext = 0xff56, kXkEnd = 0xff57, kXkPrint = 0xff61, kXkInsert = 0xff63,
                   kXkMenu = 0xff67, kXkNumLock = 0xff7f, kXkKp0 = 0xffb0, kXkKpMultiply = 0xffaa,
                   kXkKpAdd = 0xffab, kXkKpSubtract = 0xffad, kXkKpDecimal = 0xffae,
                   kXkKpDivide = 0xffaf, kXkF1 = 0xffbe, kXkDelete = 0xffff, kXkSpace = 0x20;

struct VkKeysym {
  int vk;
  uint32_t keysym;
};

// Codes with no regular offset to their keysym; KeysymOf computes letters, digits, function keys
// and the keypad's digits before it looks here.
constexpr std::array kKeysyms = {
    VkKeysym{0x08, kXkBackSpace},  VkKeysym{0x09, kXkTab},      VkKeysym{0x0D, kXkReturn},
    VkKeysym{0x13, kXkPause},      VkKeysym{0x1B, kXkEscape},   VkKeysym{0x20, kXkSpace},
    VkKeysym{0x21, kXkPrior},      VkKeysym{0x22, kXkNext},     VkKeysym{0x23, kXkEnd},
    VkKeysym{0x24, kXkHome},       VkKeysym{0x25, kXkLeft},     VkKeysym{0x26, kXkUp},
    VkKeysym{0x27, kXkRight},      VkKeysym{0x28, kXkDown},     VkKeysym{0x2C, kXkPrint},
    VkKeysym{0x2D, kXkInsert},     VkKeysym{0x2E, kXkDelete},   VkKeysym{0x5D, kXkMenu},
    VkKeysym{0x6A, kXkKpMultiply}, VkKeysym{0x6B, kXkKpAdd},    VkKeysym{0x6D, kXkKpSubtract},
    VkKeysym{0x6E, kXkKpDecimal},  VkKeysym{0x6F, kXkKpDivide}, VkKeysym{0x90, kXkNumLock},
    VkKeysym{0x91, kXkScrollLock}, VkKeysym{0xBA, ';'},         VkKeysym{0xBB, '='},
    VkKeysym{0xBC, ','},           VkKeysym{0xBD, '-'},         VkKeysym{0xBE, '.'},
    VkKeysym{0xBF, '/'},           VkKeysym{0xC0, '`'},         VkKeysym{0xDB, '['},
    VkKeysym{0xDC, '\\'},          VkKeysym{0xDD, ']'},         VkKeysym{0xDE, '\''},
};

uint32_t KeysymOf(int vk) {
  // Letters map to the lower-case keysym, which the keyboard mapping lists for the unshifted key:
  // 'A' (0x41) gives 0x61.
  if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(vk);
  // The function keys run in step in both numberings: 0x74 is 4 past 0x70, so it gives 0xffbe + 4
  // = 0xffc2.
  if (vk >= 0x70 && vk <= 0x87) return kXkF1 + static_cast<uint32_t>(vk - 0x70);
  if (vk >= 0x60 && vk <= 0x69) return kXkKp0 + static_cast<uint32_t>(vk - 0x60);
  for (const VkKeysym& k : kKeysyms) {
    if (k.vk == vk) return k.keysym;
  }
  // 0 means no keysym; KeycodeOf passes it on as keycode 0 and Register then fails.
  return 0;
}

// Caps Lock and Num Lock must not keep a hot key from working: each grab is made with every
// combination of the two.
constexpr std::array<uint16_t, 4> kLockVariants = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Lock bits are never part of the result; the grabs add them and the event filter drops them.
// Control with Alt gives 4 | 8 = 12.
uint16_t XModifiers(ModifierKeys m) {
  return static_cast<uint16_t>((m.shift ? XCB_MOD_MASK_SHIFT : 0) |
                               (m.control ? XCB_MOD_MASK_CONTROL : 0) |
                               (m.alt ? XCB_MOD_MASK_1 : 0) | (m.win ? XCB_MOD_MASK_4 : 0));
}

xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

}  // namespace

class GlobalHotKeys::Impl : public QAbstractNativeEventFilter {
 public:
  explicit Impl(GlobalHotKeys* owner) : owner_(owner), connection_(Connection()) {
    if (connection_ != nullptr) {
      // Grabs are made on the root window of the first screen, and the filter later accepts only
      // events reported for that window.
      root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
      QCoreApplication::instance()->installNativeEventFilter(this);
    }
  }
  ~Impl() override {
    UnregisterAll();
    // The application object may already be gone when a long-lived owner is destroyed.
    if (connection_ != nullptr && QCoreApplication::instance() != nullptr) {
      QCoreApplication::instance()->removeNativeEventFilter(this);
    }
  }

  bool Register(int id, int vk, ModifierKeys modifiers) {
    // An id stands for one combination at a time. The old one is released first, so a failed call
    // leaves the id with none.
    Unregister(id);
    if (connection_ == nullptr) return false;
    const xcb_keycode_t code = KeycodeOf(KeysymOf(vk));
    if (code == 0) return false;
    const uint16_t mods = XModifiers(modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    // X matches a grab's modifiers exactly, so each lock state needs its own. For Control with Alt
    // (12) these are 12, 14, 28 and 30. All four requests are sent before the first answer is
    // awaited.
    for (uint16_t lock : kLockVariants) {
      cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, mods | lock, code,
                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool ok = true;
    for (xcb_void_cookie_t cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        ok = false;
        std::free(error);
      }
    }
    // Recorded even when a grab failed, because Unregister needs the entry to release those of the
    // four that succeeded.
    grabs_[id] = {code, mods};
    if (!ok) {
      // Another program holds the combination.
      Unregister(id);
    }
    return ok;
  }

  void Unregister(int id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) return;
    if (connection_ != nullptr) {
      for (uint16_t lock : kLockVariants) {
        xcb_ungrab_key(connection_, it->second.code, root_,
                       static_cast<uint16_t>(it->second.mods | lock));
      }
      // xcb only queues the requests; without the flush the keys could stay grabbed until
      // something else is sent.
      xcb_flush(connection_);
    }
    grabs_.erase(it);
  }

  // Unregister erases the entry it is given, so the loop takes the first one anew each time
  // instead of keeping an iterator.
  void UnregisterAll() {
    while (!grabs_.empty()) Unregister(grabs_.begin()->first);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client, so it is masked off before the type is
    // compared.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    // Caps Lock and Num Lock are dropped here, so one stored value matches all four grabs: 14 or
    // 28 in the event both come down to 12.
    const uint16_t mods =
        key->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    for (const auto& [id, grab] : grabs_) {
      if (grab.code == key->detail && grab.mods == mods && key->event == root_) {
        const int hit = id;
        GlobalHotKeys* owner = owner_;
        // The handler runs from the event loop, not inside the filter, so it can change grabs_
        // without disturbing this loop. The id is copied because its entry may be gone by then.
        QTimer::singleShot(0, qApp, [owner, hit] {
          detail::Guarded([&] {
            if (owner->OnHotKey) owner->OnHotKey(hit);
          });
        });
        // The event is consumed, so Qt does not handle the key press as well.
        return true;
      }
    }
    return false;
  }

 private:
  struct Grab {
    xcb_keycode_t code;
    uint16_t mods;
  };

  xcb_keycode_t KeycodeOf(uint32_t keysym) const {
    if (keysym == 0) return 0;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int first = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 are 248 codes, which still fits the 8-bit count of the
    // request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, static_cast<xcb_keycode_t>(first),
                                 static_cast<uint8_t>(count)),
        nullptr);
    if (reply == nullptr) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per_code = reply->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && found == 0; ++i) {
      for (int j = 0; j < per_code; ++j) {
        // The reply is a flat table with per_code keysyms for each keycode. With 7 per code and a
        // first code of 8, entry 210 is row 30, which is keycode 38. All columns are searched, and
        // the lowest keycode that bears the keysym wins.
        if (syms[i * per_code + j] == keysym) {
          found = static_cast<xcb_keycode_t>(first + i);
          break;
        }
      }
    }
    std::free(reply);
    return found;
  }

  GlobalHotKeys* owner_;
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  std::map<int, Grab> grabs_;
};

// Impl keeps this object's address for its callbacks, so the object must stay where it is for as
// long as it lives.
GlobalHotKeys::GlobalHotKeys() : impl_(std::make_unique<Impl>(this)) {}

// Defined here because destroying the Impl needs its complete type.
GlobalHotKeys::~GlobalHotKeys() = default;

// Tells whether hot keys can work at all, without needing an instance; a single combination can
// still be refused by Register.
bool GlobalHotKeys::Available() { return Connection() != nullptr; }

bool GlobalHotKeys::Register(int id, int virtual_key, ModifierKeys modifiers) {
  return impl_->Register(id, virtual_key, modifiers);
}

void GlobalHotKeys::Unregister(int id) { impl_->Unregister(id); }

void GlobalHotKeys::UnregisterAll() { impl_->UnregisterAll(); }

}  // namespace pelorin::gui
