// Printing from the main window while the program has no report service: "Print..." says so in
// the error box, and the program goes on.
#include <signal.h>

#include <filesystem>
#include <string>

#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";

class PrintE2eTest : public E2eTest {};

TEST_F(PrintE2eTest, WithoutTheReportsPrintingSaysSo) {
  RegisterDefaultCryptAlgorithms();
  const std::string folder = root_ + "/data/pelorin/Bases";
  std::filesystem::create_directories(folder);
  {
    TPwdBase base;
    base.SetFileName(folder + "/RJV1.dat");
    base.SetPassword(kPassword);
    base.SetName("Printable");
    base.Save();
  }
  ProgramRun& run = Start();
  const std::string main = WaitForWindow("Pelorin");
  ASSERT_FALSE(main.empty()) << run.ErrorOutput();
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
  SendKeys(main, "ctrl+p");
  const std::string error = WaitForWindow("Error");
  ASSERT_FALSE(error.empty()) << run.ErrorOutput();
  Screenshot("1-print-without-reports");
  EXPECT_EQ(BoxText(error), "The service 'ShowPrintDialog' is not available.");
  SendKeys(error, "Return");
  ASSERT_TRUE(WaitWindowGone("Error"));
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.WaitExit(20s).has_value());
  EXPECT_EQ(run.ErrorOutput().find("Sanitizer"), std::string::npos) << run.ErrorOutput();
}

}  // namespace
}  // namespace pelorin::e2e
