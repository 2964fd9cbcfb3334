// The change log: what each kind of change logs (with old and new values and the session's
// identity), and the log's stream layout by file version.
#include <functional>

#include "database/engine_callbacks.h"
#include "database/support/model_test_support.h"
#include "database/users/pwd_users.h"

namespace pelorin {
namespace {

using namespace model_testing;

class ChangeLogTest : public ModelTest {};

// "action field old>new" of every record from `from` on.
std::vector<std::string> Entries(TPwdBase& base, int32_t from) {
  std::vector<std::string> out;
  for (int32_t i = from; i < base.ChangesLog().Count(); ++i) {
    const TPwdBaseChangeRec& r = base.ChangesLog().GetItem(i);
    out.push_back(std::to_string(r.Action) + " " + std::to_string(r.FieldId) + " " + OldValue(r) +
                  ">" + NewValue(r));
  }
  return out;
}

TEST_F(ChangeLogTest, EveryKindOfChangeIsLoggedWithItsOldAndNewValue) {
  auto base = NewOpenBase();
  EngineRunState().ChangeLogComputerName = "desk";
  EngineRunState().ChangeLogHostAddress = "10.0.0.7";
  TPwdBaseUser* editor = base->Users().AddNew();
  editor->SetName("editor");
  editor->SetRights("IUDV");
  base->SetLoginName("raw-sid");
  base->Login(editor->Guid());

  const struct Step {
    const char* what;
    std::function<void(TPwdBase&)> run;
    std::vector<std::string> logged;
  } steps[] = {
      {"new folder", [](TPwdBase& b) { AddFolder(b, "Mail"); }, {"0 -1 >Mail"}},
      {"rename",
       [](TPwdBase& b) {
         TPwdFolder* f = FolderAt(b, 0);
         f->Edit();
         f->SetName("Post");
         f->Post();
       },
       {"1 -1 Mail>Post"}},
      {"icon",
       [](TPwdBase& b) {
         TPwdFolder* f = FolderAt(b, 0);
         f->Edit();
         f->SetIcon(4);
         f->Post();
       },
       {"1 -2 >"}},
      {"new record",
       [](TPwdBase& b) {
         AddRecord(*FolderAt(b, 0), {{0, "Bank"}, {8, "s3cret"}});
       },
       {"0 0 >Bank", "0 8 >s3cret"}},  // passwords in clear inside the protected log
      {"value",
       [](TPwdBase& b) { SetText(*RecordAt(*FolderAt(b, 0), 0), 8, "n3w"); },
       {"1 8 s3cret>n3w"}},
      {"delete record",
       [](TPwdBase& b) { FolderAt(b, 0)->GetItems()->Delete(0); },
       {"2 0 Bank>", "2 8 n3w>"}},
      {"field definition",
       [](TPwdBase& b) {
         b.Edit();
         b.OwnFields()->FindById(0)->SetName("Caption");
         b.OwnFields()->FindById(0)->SetName("Heading");  // once per transaction
         b.Post();
       },
       {"1 -4 Title>Caption"}},
      {"section",
       [](TPwdBase& b) {
         b.Edit();
         b.OwnFields()->SetGroupName(0, "Main");
         b.Post();
       },
       {"1 -5 General>Main"}},
      {"delete folder", [](TPwdBase& b) { b.GetItems()->Delete(0); }, {"2 -1 Post>"}},
  };
  TGuid lastTransaction{};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int32_t before = base->ChangesLog().Count();
    step.run(*base);
    std::vector<std::string> logged = Entries(*base, before);
    EXPECT_EQ(logged, step.logged);
    // Every record of a step shares one transaction, new for each step, and the session's
    // identity.
    const TPwdBaseChangeRec& last = base->ChangesLog().GetItem(base->ChangesLog().Count() - 1);
    for (int32_t i = before; i < base->ChangesLog().Count(); ++i) {
      const TPwdBaseChangeRec& r = base->ChangesLog().GetItem(i);
      EXPECT_EQ(r.TransactionGuid, last.TransactionGuid);
      EXPECT_EQ(r.UserGuid, editor->Guid());
      EXPECT_EQ(r.UserName, "raw-sid");
      EXPECT_EQ(r.ComputerName, "desk");
      EXPECT_EQ(r.HostAddress, "10.0.0.7");
      EXPECT_GT(r.Date, 0);
    }
    EXPECT_FALSE(last.TransactionGuid.IsNull());
    EXPECT_NE(last.TransactionGuid, lastTransaction);
    lastTransaction = last.TransactionGuid;
  }
  EngineRunState().ChangeLogComputerName.clear();
  EngineRunState().ChangeLogHostAddress.clear();
}

std::string SaveLog(TPwdBase& base) {
  TStdMemoryStream out;
  TCryptStream c(out, kPassword, kCipherIds, true);
  base.ChangesLog().SaveToStream(c);
  c.Finish();
  return Bytes(out);
}

void LoadLog(TPwdBase& base, const std::string& bytes, uint16_t major, uint16_t version) {
  base.SetVersionMajor(major);
  base.SetVersion(version);
  TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  TCryptStream c(in, kPassword, "", true);
  base.ChangesLog().LoadFromStream(c);
}

TEST_F(ChangeLogTest, TheLogSurvivesTheStreamAndOlderLayoutsReadTheirValues) {
  auto base = NewOpenBase();
  TPwdBaseChangeRec& r = base->ChangesLog().Add();
  r.Date = 45000.25;
  r.UserGuid = NewGuid();
  r.Action = kActionUpdate;
  r.ItemGuid = NewGuid();
  r.ParentGuid = NewGuid();
  r.FieldId = kChangeAttachment;
  r.SetOldValue("old");
  r.SetNewValue(std::string("n\0w", 3));
  r.UserName = "sid";
  r.TransactionGuid = NewGuid();
  r.ComputerName = "pc";
  r.HostAddress = "1.2.3.4";
  r.ObjectGuid = NewGuid();
  base->ChangesLog().Add().FieldId = 200;

  auto other = NewOpenBase();
  other->ChangesLog().Add();  // emptied by the load
  LoadLog(*other, SaveLog(*base), kPwdBaseVersionMajor, kPwdBaseVersion);
  ASSERT_EQ(other->ChangesLog().Count(), 2);
  const TPwdBaseChangeRec& l = other->ChangesLog().GetItem(0);
  EXPECT_EQ(l.Date, r.Date);
  EXPECT_EQ(l.UserGuid, r.UserGuid);
  EXPECT_EQ(l.Action, r.Action);
  EXPECT_EQ(l.ItemGuid, r.ItemGuid);
  EXPECT_EQ(l.ParentGuid, r.ParentGuid);
  EXPECT_EQ(l.FieldId, kChangeAttachment);
  EXPECT_EQ(OldValue(l), "old");
  EXPECT_EQ(NewValue(l), std::string("n\0w", 3));
  EXPECT_EQ(l.UserName, "sid");
  EXPECT_EQ(l.TransactionGuid, r.TransactionGuid);
  EXPECT_EQ(l.ComputerName, "pc");
  EXPECT_EQ(l.HostAddress, "1.2.3.4");
  EXPECT_EQ(l.ObjectGuid, r.ObjectGuid);

  // Older layouts, written by hand: below 213 the field id is one unsigned byte, below 196 no
  // user name, below 198 no transaction, below 216 no computer, below full 22003 no object.
  const struct {
    uint16_t major, version;
  } versions[] = {{195, 19500}, {197, 19700}, {212, 21200}, {215, 21500}, {220, 22002}};
  for (const auto& v : versions) {
    SCOPED_TRACE(v.version);
    TStdMemoryStream out;
    {
      TCryptStream c(out, kPassword, kCipherIds, true);
      c.WriteValue<uint32_t>(1, false);
      c.WriteValue<double>(1.5, false);
      const TGuid g = NewGuid();
      c.WriteData(g.bytes.data(), 16, false);
      c.WriteValue<uint8_t>(2, false);
      c.WriteData(g.bytes.data(), 16, false);
      c.WriteData(g.bytes.data(), 16, false);
      if (v.major >= 213) {
        c.WriteValue<int32_t>(-5, false);
      } else {
        c.WriteValue<uint8_t>(0xFB, false);
      }
      c.WriteString("a", false);
      c.WriteString("b", false);
      if (v.major >= 196) c.WriteString("user", false);
      if (v.major >= 198) c.WriteData(g.bytes.data(), 16, false);
      if (v.major >= 216) {
        c.WriteString("pc", false);
        c.WriteString("ip", false);
      }
      c.WriteValue<uint32_t>(0xDEADBEEF, false);  // must stay unread
      c.Finish();
    }
    auto loaded = NewOpenBase();
    LoadLog(*loaded, Bytes(out), v.major, v.version);
    ASSERT_EQ(loaded->ChangesLog().Count(), 1);
    const TPwdBaseChangeRec& rec = loaded->ChangesLog().GetItem(0);
    EXPECT_EQ(rec.FieldId, v.major >= 213 ? -5 : 0xFB);  // never negative from one byte
    EXPECT_EQ(NewValue(rec), "b");
    EXPECT_EQ(rec.UserName, v.major >= 196 ? "user" : "");
    EXPECT_EQ(rec.TransactionGuid.IsNull(), v.major < 198);
    EXPECT_EQ(rec.ComputerName, v.major >= 216 ? "pc" : "");
    EXPECT_TRUE(rec.ObjectGuid.IsNull());
  }

  // A damaged count ends with a read error.
  auto [plain, encrypted] = SplitSequences(SaveLog(*base));
  encrypted[3] = '\x40';
  EXPECT_THROW(LoadLog(*other, JoinSequences(plain, encrypted), 230, 23000), EReadError);
}

// A log of many records (values of every length from empty to a few hundred bytes) comes
// back value for value; cut off half-way (within the long value), or near its end (after the
// long value, when the values before the cut are protected on worker threads), the load fails
// and keeps only the whole records before the cut, each of whose values still reads back.
TEST_F(ChangeLogTest, ALongLogSurvivesTheStreamAndACutOneKeepsItsWholeRecords) {
  auto base = NewOpenBase();
  constexpr int kRecords = 700;
  auto oldText = [](int i) { return i % 3 == 0 ? std::string() : "old " + std::to_string(i); };
  auto newText = [](int i) {
    // One value longer than a read step (it is gathered in steps).
    const size_t length = i == 350 ? size_t{2500000} : static_cast<size_t>(i % 311);
    return std::string(length, 'v') + "#" + std::to_string(i);
  };
  for (int i = 0; i < kRecords; ++i) {
    TPwdBaseChangeRec& r = base->ChangesLog().Add();
    r.FieldId = i;
    r.SetOldValue(oldText(i));
    r.SetNewValue(newText(i));
  }
  const std::string bytes = SaveLog(*base);
  for (int i = 0; i < kRecords; ++i) {
    // Saving leaves the values protected in memory as they were.
    EXPECT_EQ(NewValue(base->ChangesLog().GetItem(i)), newText(i));
  }

  auto check = [&](TPwdBase& loaded) {
    for (int32_t i = 0; i < loaded.ChangesLog().Count(); ++i) {
      const TPwdBaseChangeRec& r = loaded.ChangesLog().GetItem(i);
      ASSERT_EQ(r.FieldId, i);
      ASSERT_EQ(OldValue(r), oldText(i));
      ASSERT_EQ(NewValue(r), newText(i));
    }
  };
  auto loaded = NewOpenBase();
  LoadLog(*loaded, bytes, kPwdBaseVersionMajor, kPwdBaseVersion);
  ASSERT_EQ(loaded->ChangesLog().Count(), kRecords);
  check(*loaded);

  const auto [plain, encrypted] = SplitSequences(bytes);
  for (const size_t kept : {encrypted.size() / 2, encrypted.size() - 20000}) {
    SCOPED_TRACE("cut after " + std::to_string(kept) + " bytes");
    auto cut = NewOpenBase();
    EXPECT_THROW(LoadLog(*cut, JoinSequences(plain, encrypted.substr(0, kept)),
                         kPwdBaseVersionMajor, kPwdBaseVersion),
                 EReadError);
    EXPECT_GT(cut->ChangesLog().Count(), kept > encrypted.size() / 2 ? 350 : 0);
    EXPECT_LT(cut->ChangesLog().Count(), kRecords);
    check(*cut);
  }
}

TEST_F(ChangeLogTest, RemovingATransactionTakesOnlyItsTrailingRun) {
  auto base = NewOpenBase();
  const TGuid t = NewGuid(), u = NewGuid();
  const TGuid order[] = {t, u, t, t, u, t, t};
  for (const TGuid& g : order) base->ChangesLog().Add().TransactionGuid = g;
  base->ChangesLog().Add().TransactionGuid = u;
  base->ChangesLog().RemoveLastTransaction(t);  // skips the trailing u, removes the last two t
  std::vector<bool> isT;
  for (int32_t i = 0; i < base->ChangesLog().Count(); ++i) {
    isT.push_back(base->ChangesLog().GetItem(i).TransactionGuid == t);
  }
  EXPECT_EQ(isT, (std::vector<bool>{true, false, true, true, false, false}));
  TPwdBaseChangeRec* first = &base->ChangesLog().GetItem(0);
  base->ChangesLog().Remove(first);
  base->ChangesLog().Remove(first);  // no longer there: nothing
  EXPECT_EQ(base->ChangesLog().Count(), 5);
}

}  // namespace
}  // namespace pelorin
