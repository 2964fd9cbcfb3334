// The stable table between the toolkit's keys and the Windows virtual-key codes the settings
// store: known pairs, the way back, and names.
#include "gui/menus_keys/virtual_key_table.h"

#include <gtest/gtest.h>

#include <Qt>

namespace pelorin::gui {
namespace {

// The keypad flag is part of the lookup: Key_9 gives 0x39 from the main row but 0x69 from the
// keypad, and Key_Home changes from 0x24 to 0x67. Several keys may share one code, as a shifted
// character belongs to the key that types it: Key_Semicolon and Key_Colon both give 0xBA, and
// Key_Exclam gives 0x31, the code of the 1 key.
TEST(VirtualKeyTableTest, KnownKeysHaveTheirWindowsCodes) {
  const struct {
    int qt_key;
    bool keypad;
    // 0 stands for a key without a code, as Key_unknown shows.
    int vk;
  } cases[] = {
      {Qt::Key_A, false, 0x41},          {Qt::Key_Z, false, 0x5A},
      {Qt::Key_0, false, 0x30},          {Qt::Key_9, false, 0x39},
      {Qt::Key_F1, false, 0x70},         {Qt::Key_F24, false, 0x87},
      {Qt::Key_Shift, false, 0x10},      {Qt::Key_Control, false, 0x11},
      {Qt::Key_Alt, false, 0x12},        {Qt::Key_Super_L, false, 0x5B},
      {Qt::Key_Super_R, false, 0x5C},    {Qt::Key_Menu, false, 0x5D},
      {Qt::Key_Return, false, 0x0D},     {Qt::Key_Enter, true, 0x0D},
      {Qt::Key_Escape, false, 0x1B},     {Qt::Key_Space, false, 0x20},
      {Qt::Key_PageUp, false, 0x21},     {Qt::Key_Home, false, 0x24},
      {Qt::Key_Left, false, 0x25},       {Qt::Key_Down, false, 0x28},
      {Qt::Key_Print, false, 0x2C},      {Qt::Key_Insert, false, 0x2D},
      {Qt::Key_Delete, false, 0x2E},     {Qt::Key_Pause, false, 0x13},
      {Qt::Key_0, true, 0x60},           {Qt::Key_9, true, 0x69},
      {Qt::Key_Asterisk, true, 0x6A},    {Qt::Key_Plus, true, 0x6B},
      {Qt::Key_Minus, true, 0x6D},       {Qt::Key_Slash, true, 0x6F},
      {Qt::Key_Home, true, 0x67},        {Qt::Key_NumLock, false, 0x90},
      {Qt::Key_Semicolon, false, 0xBA},  {Qt::Key_Colon, false, 0xBA},
      {Qt::Key_Equal, false, 0xBB},      {Qt::Key_Comma, false, 0xBC},
      {Qt::Key_Minus, false, 0xBD},      {Qt::Key_Period, false, 0xBE},
      {Qt::Key_Slash, false, 0xBF},      {Qt::Key_Question, false, 0xBF},
      {Qt::Key_QuoteLeft, false, 0xC0},  {Qt::Key_BracketLeft, false, 0xDB},
      {Qt::Key_Backslash, false, 0xDC},  {Qt::Key_BracketRight, false, 0xDD},
      {Qt::Key_Apostrophe, false, 0xDE}, {Qt::Key_Exclam, false, 0x31},
      {Qt::Key_VolumeUp, false, 0xAF},   {Qt::Key_MediaTogglePlayPause, false, 0xB3},
      {Qt::Key_unknown, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKeyFromQtKey(c.qt_key, c.keypad), c.vk) << std::hex << c.qt_key;
  }
}

// The round trip starts from the code because keys that share a code cannot all come back: 0xBA
// yields a single key, and whichever it is must map to 0xBA again.
TEST(VirtualKeyTableTest, EveryCodeGoesBackToAKeyWithTheSameCode) {
  int mapped = 0;
  for (int vk = 1; vk < 0x100; ++vk) {
    // Reset for each code, so that a flag set for one code cannot leak into the next.
    bool keypad = false;
    const int qt_key = QtKeyFromVirtualKey(vk, &keypad);
    // 0 means no key for this code.
    if (qt_key == 0) continue;
    ++mapped;
    EXPECT_EQ(VirtualKeyFromQtKey(qt_key, keypad), vk) << std::hex << vk;
  }
  // Skipped codes check nothing, so an empty table would pass the loop; this floor demands at
  // least 131 mapped codes.
  EXPECT_GT(mapped, 130);
}

TEST(VirtualKeyTableTest, Names) {
  EXPECT_EQ(VirtualKeyName(0x11), "Ctrl");
  EXPECT_EQ(VirtualKeyName(0x10), "Shift");
  EXPECT_EQ(VirtualKeyName(0x12), "Alt");
  EXPECT_EQ(VirtualKeyName('S'), "S");
  EXPECT_EQ(VirtualKeyName(0x74), "F5");
  EXPECT_EQ(VirtualKeyName(0x60), "Num 0");
  // A code without a name gives an empty text, not a placeholder.
  EXPECT_EQ(VirtualKeyName(0xE8), "");
}

}  // namespace
}  // namespace pelorin::gui
