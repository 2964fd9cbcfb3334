// The databases in the main window: the database folder's files are found at start-up, the tree
// shows one root for each, and a selected closed database shows the start-up panel.
#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

class DatabasesViewTest : public E2eTest {
 protected:
  // The default database folder of the run (below XDG_DATA_HOME).
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  void WriteDatabase(const std::string& file, const std::string& name,
                     const std::string& description) {
    TPwdBase base;
    base.SetFileName(Folder() + "/" + file);
    base.SetPassword("e2e password");
    base.SetName(name);
    base.SetDescription(description);
    base.Save();
    base.Close();
  }
};

TEST_F(DatabasesViewTest, ThreeDatabasesMakeThreeRootsAndASelectedOneShowsTheStartupPanel) {
  RegisterDefaultCryptAlgorithms();
  std::filesystem::create_directories(Folder());
  // File order differs from caption order: the roots go by caption (Alpha, Beta, Gamma).
  WriteDatabase("RJV1.dat", "Gamma", "The third by name.");
  WriteDatabase("RJV2.dat", "Alpha", "The first by name.");
  WriteDatabase("RJV3.dat", "Beta", "");
  WriteDatabase("notes.txt", "Not a database", "");  // the name does not match the template

  ProgramRun* run = nullptr;
  const std::string window = StartMainWindow(run);
  ASSERT_FALSE(window.empty());
  // The first root is selected after the deferred start, and its panel shows its description.
  int shots = 0;
  auto selected = [&](const std::string& caption, const std::string& description) {
    const std::string report = WaitForState(
        *run,
        [&](const std::string& r) {
          // The panel's title is the database's caption; its text starts with the description.
          return HasLine(r, {"node " + Quoted(caption), " selected"}) &&
                 HasLine(r, {"label " + Quoted(caption)}) &&
                 (description.empty() || HasLine(r, {"label \"" + description}));
        },
        "\"" + caption + "\" is not the selected root showing its panel");
    Screenshot(std::to_string(++shots) + "-" + caption);
    return report;
  };
  const std::string first = selected("Alpha", "The first by name.");
  EXPECT_TRUE(HasLine(first, {"tree nodes=3"})) << first;
  EXPECT_FALSE(HasLine(first, {"Not a database"})) << first;
  // The roots go by caption, whatever the order of their files.
  const size_t alpha = first.find("node \"Alpha\"");
  const size_t beta = first.find("node \"Beta\"");
  const size_t gamma = first.find("node \"Gamma\"");
  EXPECT_TRUE(alpha < beta && beta < gamma) << first;

  // Down moves over the three roots (closed databases are not expanded); each shows its panel.
  SendKeys(window, "Down");
  selected("Beta", "");
  SendKeys(window, "Down");
  selected("Gamma", "The third by name.");
  // Past the last root the selection stays where it is.
  SendKeys(window, "Down");
  const std::string last = WaitForStillState(*run);
  EXPECT_TRUE(HasLine(last, {"node \"Gamma\"", " selected"})) << last;
  EXPECT_TRUE(HasLine(last, {"tree nodes=3"})) << last;

  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
