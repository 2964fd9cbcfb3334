/*
 * Checks the two halves of putting program files on a device: PlanInstallFiles decides which
 * source goes to which relative target, and CopyInstallFile and CopyInstallFiles carry that out.
 * The tests work on real folders from the base fixture, program_ as the source and device_ as the
 * destination. Plans are compared by their target names, copies by content, mode bits and the text
 * of the error.
 */
#include "integration/portable_install/install_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "crypto/exception.h"
#include "integration/portable_install/install_file_list.h"
#include "integration/portable_install/install_options.h"
#include "portable_install_test_support.h"

namespace pelorin {
namespace {

class PortableInstallCopyTest : public testing::PortableInstallTest {
 protected:
  // Keeps the order of the plan, so the comparisons below check the sequence as well as the
  // selection.
  std::vector<std::string> Targets(const InstallOptions& options, ProgramFiles program) {
    std::vector<std::string> targets;
    for (const InstallFile& f : PlanInstallFiles(options, program)) targets.push_back(f.target);
    return targets;
  }
  // The language fields stay at their defaults, so no language pack is planned unless a test sets
  // them.
  ProgramFiles Program() const {
    ProgramFiles p;
    p.module_file = program_ + "/pelorin";
    p.program_folder = program_;
    return p;
  }
};

TEST_F(PortableInstallCopyTest, ACopyReplacesAReadOnlyTargetAndTakesTheSourcesMode) {
  WriteFile(device_ + "/pelorin", "old copy");
  ::chmod((device_ + "/pelorin").c_str(), 0444);
  // Mode 0444 denies writing even to the owner, so simply opening the old target for writing would
  // fail for an ordinary user. The result must carry the source's 0755, not the 0444 of the file
  // it replaced.
  CopyInstallFile(program_ + "/pelorin", device_);
  EXPECT_EQ(ReadFile(device_ + "/pelorin"), "launcher");
  EXPECT_EQ(testing::ModeOf(device_ + "/pelorin"), 0755u);
  // The third argument renames the copy; without it the source's own file name is used. A trailing
  // slash on the folder changes nothing.
  CopyInstallFile(program_ + "/pelorin.bin", device_ + "/", "other name");
  EXPECT_EQ(ReadFile(device_ + "/other name"), "program");
}

TEST_F(PortableInstallCopyTest, AFailedCopyNamesSourceTargetFolderAndTheReason) {
  try {
    CopyInstallFile(program_ + "/missing.dll", device_);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The whole text is compared, including the '\r' that parts the sentence from the system's
    // reason.
    EXPECT_EQ(std::string(e.what()), "Cannot copy file '" + program_ +
                                         "/missing.dll' into folder '" + device_ +
                                         "'\rNo such file or directory");
  }
  // A single copy does not create its target folder; that is left to CopyInstallFiles, tested at
  // the end.
  EXPECT_THROW(CopyInstallFile(program_ + "/pelorin", device_ + "/gone"), Exception);
  EXPECT_FALSE(FileExists(device_ + "/gone"));
}

TEST_F(PortableInstallCopyTest, ReadOnlyAttributeTakesEveryWriteBit) {
  WriteFile(device_ + "/RJV1.dat", "x");
  ::chmod((device_ + "/RJV1.dat").c_str(), 0640);
  // 0640 without the write bits 0222 is 0440: the read bits stay as they were.
  SetReadOnlyAttribute(device_ + "/RJV1.dat");
  EXPECT_EQ(testing::ModeOf(device_ + "/RJV1.dat"), 0440u);
}

TEST_F(PortableInstallCopyTest, ThePlanFollowsTheOptionsAndWhatThereIs) {
  InstallOptions all;
  InstallOptions none;
  none.install_integration = false;
  none.install_reports = false;
  // Only the program while nothing else is there.
  EXPECT_EQ(Targets(all, Program()), (std::vector<std::string>{"pelorin", "pelorin.bin"}));

  for (const char* name : {"RaDude.dll", "GenPwd.htm", "ZqHelper.dll"}) {
    WriteFile(program_ + "/" + name, name);
  }
  ::mkdir((program_ + "/mozilla").c_str(), 0700);
  WriteFile(program_ + "/mozilla/contents.rdf", "rdf");
  WriteFile(program_ + "/mozilla/install.rdf", "not copied");
  ::mkdir((program_ + "/Reports").c_str(), 0700);
  ::mkdir((program_ + "/Reports/Passwords").c_str(), 0700);
  ::mkdir((program_ + "/Reports/ChangesLog").c_str(), 0700);
  WriteFile(program_ + "/Reports/Passwords/b.rpt", "b");
  // The extension matches in either case, and "a.RPT" is planned before "b.rpt" although it was
  // written later, so the order within a folder is by name.
  WriteFile(program_ + "/Reports/Passwords/a.RPT", "a");
  WriteFile(program_ + "/Reports/Passwords/notes.txt", "no");
  WriteFile(program_ + "/Reports/ChangesLog/log.rpt", "log");
  EXPECT_EQ(
      Targets(all, Program()),
      (std::vector<std::string>{"pelorin", "pelorin.bin", "RaDude.dll", "GenPwd.htm",
                                "ZqHelper.dll", "mozilla/contents.rdf", "Reports/Passwords/a.RPT",
                                "Reports/Passwords/b.rpt", "Reports/ChangesLog/log.rpt"}));
  // RaDude.dll stays with both options off, unlike the other two files beside it: it belongs to
  // the program, not to the integration.
  EXPECT_EQ(Targets(none, Program()),
            (std::vector<std::string>{"pelorin", "pelorin.bin", "RaDude.dll"}));

  // A program started without its launcher goes to the device under the launcher's name.
  ProgramFiles direct = Program();
  direct.module_file = program_ + "/pelorin.bin";
  EXPECT_EQ(Targets(none, direct), (std::vector<std::string>{"pelorin", "RaDude.dll"}));

  // The language pack of another interface language comes last, named for the device copy.
  ProgramFiles german = Program();
  german.language_ext = "DEU";
  german.language_file = program_ + "/Pelorin.deu";
  // The pack was never created and is planned all the same, so a missing one shows up only when it
  // is copied. The target takes its extension from language_ext, not from the source's "deu".
  EXPECT_EQ(Targets(none, german).back(), "pelorin.DEU");
}

TEST_F(PortableInstallCopyTest, FilesOfSubfoldersGoIntoFoldersMadeForThem) {
  ::mkdir((program_ + "/Reports").c_str(), 0700);
  ::mkdir((program_ + "/Reports/ChangesLog").c_str(), 0700);
  WriteFile(program_ + "/Reports/ChangesLog/log.rpt", "log");
  CopyInstallFiles({{program_ + "/pelorin", "pelorin"},
                    {program_ + "/Reports/ChangesLog/log.rpt", "Reports/ChangesLog/log.rpt"}},
                   device_);
  EXPECT_EQ(ReadFile(device_ + "/Reports/ChangesLog/log.rpt"), "log");
  EXPECT_EQ(ReadFile(device_ + "/pelorin"), "launcher");
}

}  // namespace
}  // namespace pelorin
