// The about box: the version line from a program's version record, the links, and a render
// to look at (PELORIN_GUI_PNG_DIR, at 1x and with QT_SCALE_FACTOR=1.5).
#include "shell/about/about_box.h"

#include <gtest/gtest.h>

#include <string>

#include "gui/controls/button.h"
#include "gui/controls/label.h"
#include "gui/desktop/open_document.h"
#include "gui/forms/form.h"
#include "platform/program/file_version.h"
#include "platform/program/program_paths.h"
#include "support/offscreen_test.h"

namespace pelorin::shell {
namespace {

class AboutBoxTest : public testing::OffscreenTest {
 protected:
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
};

TEST_F(AboutBoxTest, TheVersionLineComesFromTheProgramsVersionRecord) {
  struct Case {
    const char* content;
    bool has_version;
    const char* line;
  };
  const std::string marker = kFileVersionMarker;
  const Case cases[] = {
      {"\x7f"
       "ELF no record here",
       false, "Version 0.0 (Build 0)"},
      {"", false, "Version 0.0 (Build 0)"},
      // A damaged record before the real one is passed over.
      {"x {M}2.30 {M}2.30.0.1234", true, "Version 2.30 (Build 1234)"},
      {"{M}70000.1.0.0", false, "Version 0.0 (Build 0)"},  // beyond 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path = Path("program.bin");
    // The record ends with its zero byte.
    // The records are put together here, so that this program holds none but its own.
    std::string content = c.content;
    for (size_t at = content.find("{M}"); at != std::string::npos; at = content.find("{M}")) {
      content.replace(at, 3, marker);
    }
    WriteFile(path, content + std::string(1, '\0') + "tail");
    uint32_t most = 1;
    uint32_t least = 1;
    EXPECT_EQ(GetFileVersion(path, most, least), c.has_version);
    EXPECT_EQ(VersionLine(most, least), c.line);
  }
  uint32_t most = 1;
  uint32_t least = 1;
  EXPECT_FALSE(GetFileVersion(Path("missing"), most, least));
  EXPECT_EQ(most, 0u);
  EXPECT_EQ(least, 0u);
  // A record across the reader's chunks.
  WriteFile(Path("big"), std::string((1 << 16) - 10, 'x') + marker + "1.2.3.4" + '\0');
  ASSERT_TRUE(GetFileVersion(Path("big"), most, least));
  EXPECT_EQ(VersionLine(most, least), "Version 1.2 (Build 4)");
  // This program carries the build's own record.
  EXPECT_TRUE(GetFileVersion("/proc/self/exe", most, least));
}

TEST_F(AboutBoxTest, TheLinksOpenTheAddressAndANewMessage) {
  std::vector<std::string> opened;
  const auto saved = SetDocumentOpener([&opened](const DocumentRequest& request, std::string&) {
    opened.push_back(request.target);
    return true;
  });
  std::unique_ptr<TAboutBox> box = ShowAbout(nullptr, Path("none"));
  EXPECT_EQ(box->Form->Caption(), "About");
  EXPECT_EQ(box->NameLabel->Text(), "Pelorin");
  EXPECT_TRUE(box->NameLabel->Font().bold);
  EXPECT_EQ(box->VersionLabel->Text(), "Version 0.0 (Build 0)");
  EXPECT_TRUE(box->WebLink->Font().underline);
  box->WebLink->OnClick(*box->WebLink);
  box->MailLink->OnClick(*box->MailLink);
  SetDocumentOpener(saved);
  EXPECT_EQ(opened, (std::vector<std::string>{kProductWebAddress,
                                              std::string("mailto:") + kSupportMailAddress}));
  EXPECT_EQ(box->Form->DefaultButton(), box->OkButton);
  EXPECT_EQ(box->OkButton->ModalResultOnClick(), gui::kModalOk);
}

TEST_F(AboutBoxTest, RendersForALook) {
  std::unique_ptr<TAboutBox> box = ShowAbout(nullptr, "/proc/self/exe");
  const char* scale = ::getenv("QT_SCALE_FACTOR");
  Render(*box->Form, std::string("about_box") + (scale != nullptr ? std::string("_") + scale : ""));
}

}  // namespace
}  // namespace pelorin::shell
