// The record window as a user works through it: a record of a folder with a field of every
// kind is opened from the list, every field is filled, a password generated, two files attached
// and one extracted to a folder, an icon of the user's own added through "Custom images" and
// chosen in the picker; after OK and saving, the file read back through the engine holds all of
// it. Every page, the Files page, the picker and "Custom images" are photographed at 1x and 1.5x.
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "database/attachments/icon_list.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/date_time.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kVaultPassword = "e2e password";

// The fields added to the default ones, in a third section: one of each remaining kind.
struct ExtraField {
  const char* name;
  uint8_t data_type;
  uint8_t kind;
};
constexpr ExtraField kExtraFields[] = {
    {"PIN", kDataTypeInteger, kKindRegular},      {"Amount", kDataTypeFloat, kKindRegular},
    {"Active", kDataTypeCheckbox, kKindRegular},  {"Since", kDataTypeDate, kKindRegular},
    {"Colour", kDataTypeString, kKindPredefined}, {"E-mail", kDataTypeString, kKindRegular},
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A 16 x 16 24-bit bitmap: a red cross on white, the bottom-left pixel (the transparent colour)
// blue.
std::string CrossBitmap() {
  std::string bmp;
  auto put32 = [&bmp](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&bmp](uint16_t v) {
    bmp.push_back(static_cast<char>(v & 0xFF));
    bmp.push_back(static_cast<char>(v >> 8));
  };
  const uint32_t pixels = 16 * 16 * 3;
  bmp += "BM";
  put32(14 + 40 + pixels);
  put32(0);
  put32(14 + 40);
  put32(40);
  put32(16);
  put32(16);
  put16(1);
  put16(24);
  put32(0);
  put32(pixels);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int y = 0; y < 16; ++y) {  // bottom row first
    for (int x = 0; x < 16; ++x) {
      const bool cross = x == y || x == 15 - y || x == y + 1 || x + 1 == 15 - y;
      uint8_t b = 255, g = 255, r = 255;
      if (cross) b = g = 0;
      if (x == 0 && y == 0) r = g = 0, b = 255;
      bmp.push_back(static_cast<char>(b));
      bmp.push_back(static_cast<char>(g));
      bmp.push_back(static_cast<char>(r));
    }
  }
  return bmp;
}

class RecordWindowE2eTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }
  std::string Inputs() const { return root_ + "/inputs"; }
  std::string Extracted() const { return root_ + "/extracted"; }
  std::string Display() { return "DISPLAY=" + environment_["DISPLAY"]; }

  // "Vault": the default fields and a section "Extra" with a field of every other kind; one
  // record "Webmail" in the root.
  void WriteVault() {
    RegisterDefaultCryptAlgorithms();
    fs::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(File());
    base.SetPassword(kVaultPassword);
    base.SetName("Vault");
    TPwdFieldsList* fields = base.GetFields();
    fields->SetGroupName(2, "Extra");
    int32_t order = fields->Count();
    for (const ExtraField& extra : kExtraFields) {
      TPwdField* field = fields->AddNew(extra.name, extra.data_type, -1, extra.kind);
      field->SetGroup(2);
      field->SetOrder(order++);
      if (extra.kind == kKindPredefined) field->SetPredefinedValues("Red\r\nGreen\r\nBlue");
    }
    auto* record = NewRecord(base.GetItems(), {{0, "Webmail"}});
    record->Post();
    base.Save();
    base.Close();

    fs::create_directories(Inputs());
    fs::create_directories(Extracted());
    WriteBytes(Inputs() + "/notes.txt", "first line\nsecond line\n");
    std::string blob;
    for (int i = 0; i < 5000; ++i) blob.push_back(static_cast<char>((i * 131 + 7) % 256));
    WriteBytes(Inputs() + "/blob.bin", blob);
    WriteBytes(Inputs() + "/cross.bmp", CrossBitmap());
  }

  std::string Shot(const std::string& name) {
    return Screenshot(scale_tag_ + std::to_string(++shots_) + "-" + name);
  }

  // Waits until the screen stays the same; the last picture is kept under `name`.
  std::string Settled(const std::string& name) {
    return SettledScreenshot(scale_tag_ + std::to_string(++shots_) + "-" + name);
  }

  // Types text into the focused control of the window (any character).
  void Type(const std::string& window, const std::string& text) {
    RunCommand(Display() + " xdotool windowfocus --sync " + window + " type --delay 15 -- '" +
               text + "'");
  }

  // In a file dialog, the list of completions that pops up as a name is typed takes an Enter
  // for itself (it only closes): the folder is typed and entered at once, before it comes up;
  // while the dialog does not look in the folder yet, Enter goes to it again (the first may
  // have closed the list only).
  void EnterFolder(ProgramRun& run, const std::string& dialog, const std::string& folder) {
    Type(dialog, folder);
    const auto looks_in_folder = [&] {
      return HasLine(run.AskStateReport(10s).value_or(""), {"combo " + Quoted(folder)});
    };
    bool entered = false;
    for (int enter = 0; enter < 4 && !entered; ++enter) {
      if (enter == 0 || !looks_in_folder()) Keys("Return");
      entered = WaitFor(looks_in_folder, 5s);
    }
    ASSERT_TRUE(entered) << "the dialog does not look in " << folder << "\n" << StateReport(run);
  }
  bool AcceptFileDialog(ProgramRun& run, const std::string& dialog, const std::string& title) {
    for (int enter = 0; enter < 4; ++enter) {
      SendKeys(dialog, "Return");
      if (WaitWindowGone(title, 3s)) return true;
      if (WindowPart(run.AskStateReport(10s).value_or(""), title).empty()) {
        return WaitWindowGone(title);
      }
    }
    return false;
  }

  // Keys for whatever has the keyboard now (a pop-up: focusing a window would close it).
  void Keys(const std::string& keys) {
    RunCommand(Display() + " xdotool key --clearmodifiers " + keys);
  }

  // The focused edit's whole text, copied like a user would.
  std::string CopiedText(const std::string& window) {
    SendKeys(window, "ctrl+a ctrl+c");
    std::string text;
    WaitFor(
        [&] {
          text = RunCommand(Display() + " xclip -selection clipboard -o 2>/dev/null").out;
          return !text.empty();
        },
        3s);
    return text;
  }

  void OpenVault(ProgramRun& run, std::string& main) {
    main = WaitForWindow("Pelorin", 60s);
    ASSERT_FALSE(main.empty()) << run.ErrorOutput();
    std::string dialog;
    ASSERT_TRUE(WaitFor(
        [&] {
          SendKeys(main, "ctrl+o");
          dialog = WaitForWindow("Enter password", 1s);
          return !dialog.empty();
        },
        20s))
        << run.ErrorOutput();
    Type(dialog, kVaultPassword);
    SendKeys(dialog, "Return");
    ASSERT_TRUE(WaitWindowGone("Enter password")) << run.ErrorOutput();
  }

  void Scenario(const std::string& scale);

  std::string scale_tag_;
  int shots_ = 0;
};

void RecordWindowE2eTest::Scenario(const std::string& scale) {
  WriteVault();
  // The generated password is read back through the one-paste clipboard: a read within its
  // first 200 ms counts as a monitor's, and the warning box would take the focus.
  {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    ::setenv("PELORIN_SYSTEM_DIR", environment_["PELORIN_SYSTEM_DIR"].c_str(), 1);
    RegistrySettingsStore store;
    ASSERT_TRUE(store.Open(true));
    store.WriteBool("", "ClipboardMonitorWarning", false);
    store.Close();
  }
  if (!scale.empty()) {
    environment_["QT_SCALE_FACTOR"] = scale;
    scale_tag_ = "x" + scale + "-";
  }
  ProgramRun& run = Start();
  std::string main;
  ASSERT_NO_FATAL_FAILURE(OpenVault(run, main));
  // The opened database's folder and its records are shown once the window stands still.
  Settled("opened");
  // The record list, its first row, and Enter.
  SendKeys(main, "Tab Home space Return");
  std::string record = WaitForWindow("Webmail");
  ASSERT_FALSE(record.empty()) << run.ErrorOutput();
  Settled("general-page");

  // General: title, user name, account, address, a typed password, then a generated one. (A
  // loaded machine may lose a typed key: each text is checked in its edit and typed again.)
  TypeInto(run, record, "Webmail main");
  ASSERT_FALSE(WaitForWindow("Webmail main", 5s).empty()) << "the caption follows the title";
  SendKeys(record, "Tab");
  TypeInto(run, record, "jdoe");
  SendKeys(record, "Tab");
  TypeInto(run, record, "acct-42");
  SendKeys(record, "Tab ctrl+a");
  TypeInto(run, record, "https://mail.example.org/inbox");
  SendKeys(record, "Tab Tab ctrl+a");
  Type(record, "typed-pass");
  Settled("general-filled");
  SendKeys(record, "Tab space");
  const std::string generator = WaitForWindow("Password generator");
  ASSERT_FALSE(generator.empty()) << run.ErrorOutput();
  Settled("generator");
  SendKeys(generator, "Return");
  ASSERT_TRUE(WaitWindowGone("Password generator"));
  // The password edit has the focus again; past "...", "Show Password".
  SendKeys(record, "Tab Tab space");
  Settled("password-shown");
  SendKeys(record, "shift+Tab shift+Tab");
  const std::string generated = CopiedText(record);
  EXPECT_NE(generated, "typed-pass");
  EXPECT_GE(generated.size(), 6u);

  // Advanced: the expiry in 30 days, the description through "Edit...".
  SendKeys(record, "ctrl+Tab");
  Settled("advanced-page");
  // The expiry's check box has the focus: a date (today), then 30 in the days edit.
  // (the date's three sections take a Tab each).
  SendKeys(record, "space Tab Tab Tab Tab ctrl+a");
  Type(record, "30");
  Settled("advanced-days");
  SendKeys(record, "Tab Tab space");
  const std::string description = WaitForWindow("Edit Description");
  ASSERT_FALSE(description.empty()) << run.ErrorOutput();
  Type(description, "first line");
  SendKeys(description, "Return");
  Type(description, "second line");
  Settled("description-editor");
  SendKeys(description, "Tab Return");
  ASSERT_TRUE(WaitWindowGone("Edit Description"));
  Settled("advanced-filled");

  // Extra: a negative integer, a float stepped up by its spin, the check box, a date, a choice
  // and an address.
  SendKeys(record, "ctrl+Tab");
  Settled("extra-page");
  Type(record, "-12");
  SendKeys(record, "Tab");
  Type(record, "2.5");
  // Up on the float's edit steps it by its spin; the date's three sections take a Tab each.
  SendKeys(record, "Up Tab space Tab space Tab Tab Tab Tab Down Down Tab");
  Type(record, "jdoe@example.org");
  Settled("extra-filled");

  // Files: two files attached through the page's menu and the file dialog.
  SendKeys(record, "ctrl+Tab");
  Settled("files-page");
  SendKeys(record, "Tab Menu");
  Settled("files-menu");
  SendKeys(record, "Down Return");
  const std::string attach = WaitForWindow("Attach files");
  ASSERT_FALSE(attach.empty()) << run.ErrorOutput();
  // The folder first (Enter goes into it), then both names.
  ASSERT_NO_FATAL_FAILURE(EnterFolder(run, attach, Inputs()));
  TypeInto(run, attach, "\"notes.txt\" \"blob.bin\"");
  Settled("attach-dialog");
  ASSERT_TRUE(AcceptFileDialog(run, attach, "Attach files")) << run.ErrorOutput();
  Settled("files-attached");

  // Enter extracts the selected row into a folder of our own.
  SendKeys(record, "Home Return");
  const std::string folder = WaitForWindow("Select folder to save files:");
  ASSERT_FALSE(folder.empty()) << run.ErrorOutput();
  // With its final "/" the empty folder offers no completion that Enter would take first.
  TypeInto(run, folder, Extracted() + "/");
  Settled("extract-folder");
  ASSERT_TRUE(AcceptFileDialog(run, folder, "Select folder to save files:")) << run.ErrorOutput();
  // The selected file, byte for byte, and nothing else. The extraction writes a hidden
  // temporary file first and renames it when it is whole: wait until only names remain.
  std::vector<std::string> extracted;
  ASSERT_TRUE(WaitFor(
      [&] {
        extracted.clear();
        bool writing = false;
        for (const auto& entry : fs::directory_iterator(Extracted())) {
          const std::string name = entry.path().filename().string();
          writing = writing || name.starts_with(".");
          extracted.push_back(name);
        }
        return !extracted.empty() && !writing;
      },
      10s))
      << run.ErrorOutput();
  ASSERT_EQ(extracted.size(), 1u);
  EXPECT_TRUE(extracted[0] == "blob.bin" || extracted[0] == "notes.txt") << extracted[0];
  EXPECT_EQ(ReadBytes(Extracted() + "/" + extracted[0]), ReadBytes(Inputs() + "/" + extracted[0]));

  // Its properties.
  SendKeys(record, "Menu");
  SendKeys(record, "Up Up Return");
  const std::string properties = WaitForWindow("File properties");
  ASSERT_FALSE(properties.empty()) << run.ErrorOutput();
  Settled("file-properties");
  SendKeys(properties, "Escape");
  ASSERT_TRUE(WaitWindowGone("File properties"));

  // The icon: on the first page (Ctrl+Tab wraps round to it) the icon box stands before the
  // title.
  SendKeys(record, "ctrl+Tab");
  SendKeys(record, "shift+Tab alt+Down");
  Settled("picker");
  Keys("Tab space");
  const std::string images = WaitForWindow("Custom images");
  ASSERT_FALSE(images.empty()) << run.ErrorOutput();
  Settled("custom-images");
  // The list has the focus, "Add..." comes next: our bitmap through the file dialog.
  SendKeys(images, "Tab space");
  const std::string open_image = WaitForWindow("Open image");
  ASSERT_FALSE(open_image.empty()) << run.ErrorOutput();
  TypeInto(run, open_image, Inputs() + "/cross.bmp");
  ASSERT_TRUE(AcceptFileDialog(run, open_image, "Open image")) << run.ErrorOutput();
  Settled("custom-images-added");
  SendKeys(images, "Tab Tab Tab");
  Settled("custom-images-ok-focused");
  SendKeys(images, "space");
  ASSERT_TRUE(WaitWindowGone("Custom images")) << run.ErrorOutput();
  // The picker again, the new icon in its first cell.
  Settled("picker-with-custom");
  Keys("Home Return");
  Settled("icon-chosen");

  // OK (from a one-line edit, where Enter is the default button's), then save.
  SendKeys(record, "Tab Return");
  ASSERT_TRUE(WaitWindowGone("Webmail main")) << run.ErrorOutput();
  Settled("stored");
  const std::string before = ReadBytes(File());
  SendKeys(main, "ctrl+s");
  ASSERT_TRUE(WaitFor([&] { return ReadBytes(File()) != before; }, 10s)) << run.ErrorOutput();
  EndsCleanly(run);

  // Everything as the engine reads it back.
  TPwdBase base;
  base.SetFileName(File());
  base.Open(kVaultPassword);
  ASSERT_EQ(base.GetItems()->Count(), 1);
  auto* saved = dynamic_cast<TPwdPassword*>(base.GetItems()->Items().front());
  ASSERT_NE(saved, nullptr);
  TPwdFieldsList* f = saved->GetFields();
  auto text = [&](const char* name) {
    TPwdField* field = f->FindByName(name);
    TFieldBypass reveal(*field);
    return field->GetDisplayText();
  };
  EXPECT_EQ(text("Title"), "Webmail main");
  EXPECT_EQ(text("User name"), "jdoe");
  EXPECT_EQ(text("Account"), "acct-42");
  EXPECT_EQ(text("URL"), "https://mail.example.org/inbox");
  EXPECT_EQ(text("Password"), generated);
  EXPECT_EQ(text("Description"), "first line\nsecond line");
  EXPECT_DOUBLE_EQ(f->FindByName("Expire on")->GetAsDateTime(), Today() + 30);
  EXPECT_EQ(f->FindByName("PIN")->GetAsInteger(), -12);
  EXPECT_DOUBLE_EQ(f->FindByName("Amount")->GetAsFloat(), 3.5);
  EXPECT_TRUE(f->FindByName("Active")->GetAsBoolean());
  EXPECT_DOUBLE_EQ(f->FindByName("Since")->GetAsDateTime(), Today());
  EXPECT_EQ(text("Colour"), "Green");
  EXPECT_EQ(text("E-mail"), "jdoe@example.org");
  // The icon: the database's first custom one, which is our bitmap.
  EXPECT_EQ(base.Icons().GetCount(), 1);
  EXPECT_EQ(saved->GetIcon(), 23);
  // The two files, with their bytes.
  ASSERT_TRUE(saved->HasFiles());
  TPwdFilesList& files = saved->GetFiles();
  ASSERT_EQ(files.Count(), 2);
  for (int32_t i = 0; i < files.Count(); ++i) {
    TPwdFileAttach& file = files.GetItem(i);
    SCOPED_TRACE(file.Name);
    const std::string copy = root_ + "/read-back-" + file.Name;
    file.SaveToFile(copy);
    EXPECT_EQ(ReadBytes(copy), ReadBytes(Inputs() + "/" + file.Name));
  }
  base.Close();
}

TEST_F(RecordWindowE2eTest, EveryFieldFilesAndIconReachTheFile) { Scenario(""); }

TEST_F(RecordWindowE2eTest, EveryFieldFilesAndIconReachTheFileAtOneAndAHalf) { Scenario("1.5"); }

}  // namespace
}  // namespace pelorin::e2e
