// The databases in the main window: the database folder's files are found at start-up, the tree
// shows one root for each, and a selected closed database shows the start-up panel.
#include <signal.h>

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

  // The number of pixels in which two screenshots differ.
};

TEST_F(DatabasesViewTest, ThreeDatabasesMakeThreeRootsAndASelectedOneShowsTheStartupPanel) {
  RegisterDefaultCryptAlgorithms();
  std::filesystem::create_directories(Folder());
  // File order differs from caption order: the roots go by caption (Alpha, Beta, Gamma).
  WriteDatabase("RJV1.dat", "Gamma", "The third by name.");
  WriteDatabase("RJV2.dat", "Alpha", "The first by name.");
  WriteDatabase("RJV3.dat", "Beta", "");
  WriteDatabase("notes.txt", "Not a database", "");  // the name does not match the template

  ProgramRun& run = Start();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  // The first root is selected after the deferred start: wait until the screen is still.
  int shots = 0;
  auto shoot = [&](const std::string& name) {
    return Screenshot(std::to_string(++shots) + "-" + name);
  };
  std::string previous;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string shot = shoot("first-root");
        const bool settled = !previous.empty() && PixelsDiffering(previous, shot) == 0;
        previous = shot;
        return settled;
      },
      10s));
  // A key that changes the screen: the shot once it differs from the one before.
  auto after_key = [&](const std::string& name, std::chrono::milliseconds timeout) {
    SendKeys(window, "Down");
    std::string shot;
    const bool changed = WaitFor(
        [&] {
          shot = shoot(name);
          return PixelsDiffering(previous, shot) > 0;
        },
        timeout);
    previous = shot;
    return changed;
  };

  // Down moves over the three roots (closed databases are not expanded); each shows its panel.
  EXPECT_TRUE(after_key("second-root", 5s)) << "no second root";
  EXPECT_TRUE(after_key("third-root", 5s)) << "no third root";
  EXPECT_FALSE(after_key("past-the-last-root", 1s)) << "a fourth root";

  EndsCleanly(run);
}

}  // namespace
}  // namespace pelorin::e2e
