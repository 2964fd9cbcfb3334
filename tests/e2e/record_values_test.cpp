// What the record window writes back, as a user meets it: a record with a large integer, a
// float and a ticked box, opened and confirmed without a change, leaves the database file and its
// change log as they were; the same record left open with "-" typed into the integer while the
// database closes after its inactivity time keeps the stored integer, stores the other edits and
// says which value it kept. Decided from the state report and the file read back through the
// engine.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/settings/registry.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kPassword = "e2e password";

// What the file holds of the record: its values as text and the number of logged changes.
struct Stored {
  std::string title, count, ratio, active;
  int32_t changes = 0;
};

class RecordValuesTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }
  std::string Display() { return "DISPLAY=" + environment_["DISPLAY"]; }

  // "Vault": the default fields and a section "Extra" with Count (integer), Ratio (float) and
  // Active (check box); one record "Router" holding 100000, 2.75 and a tick.
  void WriteVault() {
    TPwdBase base;
    BeginDatabase(base, File(), kPassword, "Vault");
    TPwdFieldsList* fields = base.GetFields();
    fields->SetGroupName(2, "Extra");
    int32_t order = fields->Count();
    for (const auto& [name, type] :
         {std::pair{"Count", kDataTypeInteger}, std::pair{"Ratio", kDataTypeFloat},
          std::pair{"Active", kDataTypeCheckbox}}) {
      TPwdField* field = fields->AddNew(name, type, -1, kKindRegular);
      field->SetGroup(2);
      field->SetOrder(order++);
    }
    TPwdPassword* record = NewRecord(base.GetItems(), {{0, "Router"}});
    record->GetFields()->FindByName("Count")->SetAsInteger(100000);
    record->GetFields()->FindByName("Ratio")->SetAsText("2.75");
    record->GetFields()->FindByName("Active")->SetAsBoolean(true);
    record->Post();
    base.Save();
    base.Close();
  }

  Stored ReadBack() {
    RegisterDefaultCryptAlgorithms();
    TPwdBase base;
    base.SetFileName(File());
    base.Open(kPassword);
    Stored stored;
    auto* record = static_cast<TPwdPassword*>(base.GetItems()->GetItem(0));
    TPwdFieldsList* fields = record->GetFields();
    stored.title = fields->FindById(0)->GetDisplayText();
    stored.count = fields->FindByName("Count")->GetDisplayText();
    stored.ratio = fields->FindByName("Ratio")->GetDisplayText();
    stored.active = fields->FindByName("Active")->GetAsBoolean() ? "ticked" : "not ticked";
    stored.changes = base.ChangesLog().Count();
    base.Close();
    return stored;
  }

  void SetOption(const std::string& name, uint32_t value) {
    ::setenv("PELORIN_CONFIG_DIR", environment_["PELORIN_CONFIG_DIR"].c_str(), 1);
    registry::SetValue(RegistryRoot::CurrentUser, "Software\\Brevanta\\Pelorin",
                       RegValue::Integer(name, value));
  }

  void Type(const std::string& window, const std::string& text) {
    RunCommand(Display() + " xdotool windowfocus --sync " + window + " type --delay 15 -- '" +
               text + "'");
  }

  // Opens the vault with Ctrl+O and the record of the list's first row with Enter; the record
  // window's id.
  std::string OpenRecord(ProgramRun& run, const std::string& main) {
    const std::string dialog = KeysUntilWindow(main, "ctrl+o", "Enter password");
    EXPECT_FALSE(dialog.empty()) << run.ErrorOutput();
    if (dialog.empty()) return {};
    Type(dialog, kPassword);
    SendKeys(dialog, "Return");
    EXPECT_TRUE(WaitWindowGone("Enter password")) << run.ErrorOutput();
    SendKeys(main, "Tab Home space Return");
    const std::string record = WaitForWindow("Router");
    EXPECT_FALSE(record.empty()) << run.ErrorOutput();
    return record;
  }

  int shots_ = 0;
  std::string Shot(const std::string& name) {
    return Screenshot(std::to_string(++shots_) + "-" + name);
  }
};

TEST_F(RecordValuesTest, UntouchedValuesStayAndAnAutoCloseKeepsWhatOkWouldRefuse) {
  WriteVault();
  const Stored written = ReadBack();
  ASSERT_EQ(written.count, "100000");
  const std::string before = RunCommand("sha256sum '" + File() + "'").out;

  // Opened and confirmed untouched: the editors show the stored values, nothing is written.
  {
    ProgramRun& run = Start();
    const std::string main = WaitForMainWindow(run);
    ASSERT_FALSE(main.empty());
    const std::string record = OpenRecord(run, main);
    ASSERT_FALSE(record.empty());
    SendKeys(record, "ctrl+Tab ctrl+Tab");
    const std::string extra = WaitForState(
        run,
        [](const std::string& report) {
          return HasLine(report, {"tab \"Extra\"", "current"}) &&
                 HasLine(report, {"edit \"100000\""});
        },
        "the Extra page with the stored integer");
    EXPECT_TRUE(HasLine(extra, {"edit \"2.75\""})) << extra;
    EXPECT_TRUE(HasLine(extra, {"check \"Active\"", "checked"})) << extra;
    SettledScreenshot("1-extra-page-untouched");
    SendKeys(record, "Return");
    ASSERT_TRUE(WaitWindowGone("Router")) << run.ErrorOutput();
    // The database counts as unchanged: its save command stays disabled.
    const std::string after = StateReport(run);
    EXPECT_TRUE(HasLine(after, {"button \"Save current database\"", "disabled"})) << after;
    EndsCleanly(run);
  }
  EXPECT_EQ(RunCommand("sha256sum '" + File() + "'").out, before) << "the file was written";
  const Stored untouched = ReadBack();
  EXPECT_EQ(untouched.count, "100000");
  EXPECT_EQ(untouched.ratio, "2.75");
  EXPECT_EQ(untouched.active, "ticked");
  EXPECT_EQ(untouched.changes, written.changes);

  // Left open with "-" in the integer while the database closes after 3 s without input: the
  // program ends the window, stores the rest and keeps the integer, and says so.
  SetOption("AutoCloseTimeSec", 3);
  {
    ProgramRun& run = Start();
    const std::string main = WaitForMainWindow(run);
    ASSERT_FALSE(main.empty());
    const std::string record = OpenRecord(run, main);
    ASSERT_FALSE(record.empty());
    SendKeys(record, "ctrl+a");
    Type(record, "Router 2");
    SendKeys(record, "ctrl+Tab ctrl+Tab ctrl+a");
    Type(record, "-");
    SendKeys(record, "Tab ctrl+a");
    Type(record, "1.5");
    SendKeys(record, "Tab space");
    WaitForState(
        run,
        [](const std::string& report) {
          return HasLine(report, {"edit \"-\""}) && HasLine(report, {"edit \"1.5\""});
        },
        "the edits typed");
    Shot("2-typed");
    // No input from here on.
    ASSERT_TRUE(WaitWindowGone("Router 2", 20s)) << run.ErrorOutput();
    const std::string warned = WaitForState(
        run,
        [](const std::string& report) {
          return report.find("keep their stored value") != std::string::npos;
        },
        "the warning naming the kept value");
    // The box's text names the integer alone.
    const size_t at = warned.find("keep their stored value");
    const std::string text = warned.substr(at, warned.find('\n', at) - at);
    EXPECT_NE(text.find("Count"), std::string::npos) << text;
    EXPECT_EQ(text.find("Ratio"), std::string::npos) << text;
    ASSERT_TRUE(
        WaitFor([&] { return RunCommand("sha256sum '" + File() + "'").out != before; }, 15s))
        << run.ErrorOutput();
    SettledScreenshot("3-kept-value-warning");
    const std::string box = WaitForWindow("Warning");
    ASSERT_FALSE(box.empty());
    SendKeys(box, "Return");
    ASSERT_TRUE(WaitWindowGone("Warning"));
    EndsCleanly(run);
  }
  const Stored closed = ReadBack();
  EXPECT_EQ(closed.count, "100000") << "the integer that OK would refuse";
  EXPECT_EQ(closed.title, "Router 2");
  EXPECT_EQ(closed.ratio, "1.5");
  EXPECT_EQ(closed.active, "not ticked");
}

}  // namespace
}  // namespace pelorin::e2e
