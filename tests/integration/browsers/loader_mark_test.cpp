/*
 * Checks how a program path is kept in the overlay script's LoaderExe string. WithLoaderPath puts
 * an escaped path into the script, LoaderPathIn takes it out again, and IsSameLoader reads an
 * extension folder's script and compares the path with the one given to SetProgramPath. The tests
 * cover the comparison, the round trip and the texts that must count as no path.
 */
#include "integration/browsers/loader_mark.h"

#include <gtest/gtest.h>

#include "integration/browsers/browser_world.h"
#include "platform/program/program_paths.h"

namespace pelorin::browsers {
namespace {

class LoaderMarkTest : public testing::BrowserWorld {};

TEST_F(LoaderMarkTest, TheScriptTellsWhichCopyItBelongsTo) {
  // Mixed case, a space and a backslash in one path let a case below differ in letter case and
  // still have to match once its doubled backslash is undone.
  SetProgramPath("/opt/Pelorin Vault/bin\\pelorin");
  const struct {
    const char* label;
    std::optional<std::string> script;  // nothing: no script
    LoaderOwner expected;
  } cases[] = {
      {"no script", std::nullopt, LoaderOwner::kNone},
      {"no mark", std::string("const Other = \"x\";\n"), LoaderOwner::kNone},
      {"no end", std::string("const LoaderExe = \"/opt/x\"\n"), LoaderOwner::kNone},
      {"this copy, doubled backslash, other case", OverlayNaming("/OPT/pelorin vault/BIN\\pelorin"),
       LoaderOwner::kThisCopy},
      {"another copy", OverlayNaming("/home/u/pelorin"), LoaderOwner::kOtherCopy},
      {"first mark counts",
       OverlayNaming("/other") + OverlayNaming("/opt/Pelorin Vault/bin\\pelorin"),
       LoaderOwner::kOtherCopy},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = root_ + "/case" + std::to_string(++n) + "/";
    // The folder is made even when the case has no script, so that case is about a missing file
    // and not a missing folder.
    std::filesystem::create_directories(folder);
    if (c.script) Put(folder + "ostrevanOverlay.js", *c.script);
    EXPECT_EQ(IsSameLoader(folder), c.expected) << c.label;
  }
}

TEST_F(LoaderMarkTest, ThePathIsWrittenAfterTheMarkAndReadBack) {
  SetProgramPath("/a\\b/pelorin");
  // The path holds one backslash, the script two, which the expected literal spells as four.
  // Reading undoes the doubling, so the copy recognises itself.
  const std::string script = WithLoaderPath("x\nconst LoaderExe = \"\";\n", ProgramPath());
  EXPECT_EQ(script, "x\nconst LoaderExe = \"/a\\\\b/pelorin\";\n");
  Put(root_ + "/ext/ostrevanOverlay.js", script);
  EXPECT_EQ(IsSameLoader(root_ + "/ext/"), LoaderOwner::kThisCopy);
  // A script without the mark comes back unchanged.
  EXPECT_EQ(WithLoaderPath("no mark", "/p"), "no mark");
}

// Whatever a folder is called, the path stays inside the script's string and on its line, and
// reads back as it was.
TEST_F(LoaderMarkTest, AwkwardPathsStayInsideTheScriptsString) {
  const struct {
    std::string path;
    std::string written;  // as the string literal holds it
  } cases[] = {
      {"/opt/a\"b/pelorin", "/opt/a\\\"b/pelorin"},
      {"/opt/x\";alert(1);//", "/opt/x\\\";alert(1);//"},
      {"/opt/two\nlines\r/pelorin", "/opt/two\\nlines\\r/pelorin"},
      {"/opt/tab\tbell\a/pelorin", "/opt/tab\\tbell\\u0007/pelorin"},
      {"/opt/back\\slash\\", "/opt/back\\\\slash\\\\"},
      {"/opt/sep\xE2\x80\xA8par\xE2\x80\xA9/pelorin", "/opt/sep\\u2028par\\u2029/pelorin"},
      {"/opt/\xC3\xBCn\xC3\xAF'code'/pelorin", "/opt/\xC3\xBCn\xC3\xAF'code'/pelorin"},
  };
  // The expected texts are C++ literals, so two backslashes there are one in the script. Quotes,
  // backslashes, control characters and the separators U+2028 and U+2029 are escaped, while other
  // UTF-8 letters and single quotes stay as they are.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string script = WithLoaderPath("x\nconst LoaderExe = \"\";\nnext();\n", c.path);
    // The statement after the string must survive unchanged, which shows that the path did not
    // spill out of its literal.
    EXPECT_EQ(script, "x\nconst LoaderExe = \"" + c.written + "\";\nnext();\n");
    EXPECT_EQ(LoaderPathIn(script), c.path);
  }
  // A string that does not end on its line, or is not followed by the statement's end, names
  // nothing.
  EXPECT_EQ(LoaderPathIn("const LoaderExe = \"/opt/x\npelorin\";\n"), std::nullopt);
  EXPECT_EQ(LoaderPathIn("const LoaderExe = \"/opt/x\" + evil;\n"), std::nullopt);
}

}  // namespace
}  // namespace pelorin::browsers
