// The cells of the change-log list: password values masked by the rights on each entry's own
// item (and for fields that do not resolve in that item's folder), prints with hidden
// passwords, identities looked up only when they are SIDs, and the displays of fields, users,
// items and values.
#include "editors/changes_log/changes_log_texts.h"

#include <gtest/gtest.h>

#include "database/changes/change_log.h"
#include "database/users/pwd_users.h"
#include "editors/changes_log/changes_log_world.h"
#include "platform/accounts/sid.h"

namespace pelorin {
namespace {

using namespace model_testing;
using World = ChangesLogWorld;

class ChangesLogTextsTest : public ModelTest {};

TEST_F(ChangesLogTextsTest, PasswordValuesAreMaskedByTheRightsOnTheEntrysOwnItem) {
  World w;
  TGuid gone{};
  gone.bytes[0] = 0xEE;
  TGuid gone_elsewhere{};
  gone_elsewhere.bytes[0] = 0xED;
  TGuid gone_folder{};
  gone_folder.bytes[0] = 0xEC;
  TGuid gone_unnamed{};
  gone_unnamed.bytes[0] = 0xEB;
  const TChangesLogEntry in_open = w.Change(w.mail->Guid(), kPasswordId, "old-mail", "new-mail");
  const TChangesLogEntry in_locked = w.Change(w.bank->Guid(), kPasswordId, "old-bank", "x");
  const TChangesLogEntry title = w.Change(w.bank->Guid(), kTitleId, "Bank 1", "Bank 2");
  // A field id that Bank's folder does not know (a deleted field) and an item that is gone.
  const TChangesLogEntry unresolved = w.Change(w.bank->Guid(), 777, "secret", "s");
  // Records deleted since (a delete logs every old value): from Locked, from Open, from Locked
  // with only another entry naming the folder, from a folder that is gone too, and one whose
  // entries name no folder.
  const TChangesLogEntry item_gone = w.Change(gone, kPasswordId, "gone-pw", "g", &w.locked->Guid());
  const TChangesLogEntry gone_from_open =
      w.Change(gone_elsewhere, kPasswordId, "open-pw", "", &w.open->Guid());
  const TChangesLogEntry folder_named_elsewhere = w.Change(gone_unnamed, kPasswordId, "pw-2", "");
  w.Change(gone_unnamed, kTitleId, "Old title", "", &w.locked->Guid());
  const TChangesLogEntry folder_gone = w.Change(gone_folder, kPasswordId, "pw-3", "", &gone);
  TGuid nowhere{};
  nowhere.bytes[0] = 0xEA;
  const TChangesLogEntry unresolved_gone = w.Change(nowhere, kPasswordId, "pw-4", "");
  // Id 50 is a plain field of Custom only: for Bank it resolves nowhere of its own.
  const TChangesLogEntry reused = w.Change(w.bank->Guid(), 50, "reused", "r");
  struct Row {
    const char* who;
    const TChangesLogEntry* entry;
    PasswordPrinting printing;
    const char* expected;
  };
  const Row rows[] = {
      {"admin", &in_open, PasswordPrinting::kShown, "old-mail"},
      {"admin", &in_open, PasswordPrinting::kHidden, "******"},
      {"admin", &in_locked, PasswordPrinting::kShown, "old-bank"},
      {"admin", &unresolved, PasswordPrinting::kShown, "secret"},
      {"reader", &in_open, PasswordPrinting::kShown, "old-mail"},
      // Denied "M" on Locked, although the whole database's rights allow it.
      {"reader", &in_locked, PasswordPrinting::kShown, "******"},
      {"reader", &title, PasswordPrinting::kShown, "Bank 1"},
      {"reader", &unresolved, PasswordPrinting::kShown, "******"},
      {"reader", &reused, PasswordPrinting::kShown, "******"},
      // The item is gone: the rights on the folder it was in decide (reader may not see on
      // Locked, may on Open).
      {"reader", &item_gone, PasswordPrinting::kShown, "******"},
      {"admin", &item_gone, PasswordPrinting::kShown, "gone-pw"},
      {"blind", &item_gone, PasswordPrinting::kShown, "******"},
      {"reader", &gone_from_open, PasswordPrinting::kShown, "open-pw"},
      {"blind", &gone_from_open, PasswordPrinting::kShown, "******"},
      {"reader", &folder_named_elsewhere, PasswordPrinting::kShown, "******"},
      {"admin", &folder_named_elsewhere, PasswordPrinting::kShown, "pw-2"},
      // Neither the item nor its folder is there: the window's rights decide.
      {"reader", &folder_gone, PasswordPrinting::kShown, "pw-3"},
      {"blind", &folder_gone, PasswordPrinting::kShown, "******"},
      {"reader", &unresolved_gone, PasswordPrinting::kShown, "pw-4"},
      {"blind", &unresolved_gone, PasswordPrinting::kShown, "******"},
      {"blind", &in_open, PasswordPrinting::kShown, "******"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.who) + " " + row.expected);
    const std::string who = row.who;
    if (who == "admin") w.base->Login(w.base->Users().GetItem(0)->Guid());
    if (who == "reader") w.base->Login(w.reader->Guid());
    if (who == "blind") w.base->Login(w.blind->Guid());
    const TChangesLogTexts texts = w.Texts(w.base->HasRight("VM", true));
    EXPECT_EQ(texts.CellText(*row.entry, kLogColumnOldValue, row.printing), row.expected);
  }
}

TEST_F(ChangesLogTextsTest, IdentitiesAreLookedUpOnlyWhenTheyAreSids) {
  World w;
  const TChangesLogTexts texts = w.Texts(true);
  TPwdBaseChangeRec& by_account = w.base->ChangesLog().Add();
  by_account.UserName = Sid::ForUser(1000).Bytes();
  TPwdBaseChangeRec& damaged = w.base->ChangesLog().Add();
  damaged.UserName = std::string("\x01\x05garbage", 9);
  TPwdBaseChangeRec& by_user = w.base->ChangesLog().Add();
  by_user.UserGuid = w.reader->Guid();
  TPwdBaseChangeRec& nobody = w.base->ChangesLog().Add();
  nobody.UserGuid.bytes[3] = 0x77;
  auto user_of = [&texts](const TPwdBaseChangeRec& c) {
    return texts.CellText(TChangesLogEntry{&c, -1, 1}, kLogColumnUser, PasswordPrinting::kShown);
  };
  EXPECT_EQ(user_of(by_account), "HOST\\alice");
  EXPECT_EQ(user_of(damaged), "<unknown>");
  EXPECT_EQ(user_of(by_user), "reader");
  EXPECT_EQ(user_of(nobody), "<unknown>");
  ASSERT_EQ(w.looked_up.size(), 1u);
  EXPECT_EQ(w.looked_up[0], Sid::ForUser(1000).Bytes());

  // A server row: the identity travels in base64; a malformed one is never looked up.
  std::vector<TLogEntry> rows(3);
  rows[0].user_name64 = "AQUAAAAAAAUVAAAA";  // a cut SID: 16 bytes claiming 5 sub-authorities
  rows[0].action = 2;
  rows[1].user_guid = GuidToString(w.blind->Guid());
  rows[1].action = 2;
  // The server keeps the GUIDs the client sent, without braces.
  rows[2].user_guid = GuidToStringNoBraces(w.reader->Guid());
  rows[2].item_guid = GuidToStringNoBraces(w.mail->Guid());
  TChangesLogTexts::Services services;
  services.action_names = [&w]() -> const std::vector<std::string>& { return w.action_names; };
  services.sid_to_name = [&w](std::string_view sid) {
    w.looked_up.emplace_back(sid);
    return std::string("HOST\\mallory");
  };
  const TChangesLogTexts server(*w.base, true, &rows, services);
  const TChangesLogEntry first{nullptr, 0, 0};
  const TChangesLogEntry second{nullptr, 1, 0};
  EXPECT_EQ(server.CellText(first, kLogColumnUser, PasswordPrinting::kShown), "<unknown>");
  EXPECT_EQ(server.CellText(second, kLogColumnUser, PasswordPrinting::kShown), "blind");
  EXPECT_EQ(server.CellText(second, kLogColumnAction, PasswordPrinting::kShown), "Open database");
  const TChangesLogEntry third{nullptr, 2, 0};
  EXPECT_EQ(server.CellText(third, kLogColumnUser, PasswordPrinting::kShown), "reader");
  EXPECT_EQ(server.CellText(third, kLogColumnTitle, PasswordPrinting::kShown), "Mail");
  EXPECT_EQ(w.looked_up.size(), 1u);
}

TEST_F(ChangesLogTextsTest, FieldsItemsAndValuesAreShownAsTheListShowsThem) {
  World w;
  const TChangesLogTexts texts = w.Texts(true);
  auto cell = [&texts](const TChangesLogEntry& e, int32_t column) {
    return texts.CellText(e, column, PasswordPrinting::kShown);
  };
  const TChangesLogEntry lines = w.Change(w.mail->Guid(), 1, "one\r\ntwo\r\nthree", "a\rb");
  EXPECT_EQ(cell(lines, kLogColumnOldValue), "one two three");
  EXPECT_EQ(cell(lines, kLogColumnNewValue), "a\rb");
  EXPECT_EQ(cell(lines, kLogColumnTitle), "Mail");
  EXPECT_EQ(cell(lines, kLogColumnAction), "Update");
  const TChangesLogEntry folder = w.Change(w.locked->Guid(), kChangeFolderName, "Old", "Locked");
  EXPECT_EQ(cell(folder, kLogColumnField), "Folder name");
  EXPECT_EQ(cell(folder, kLogColumnTitle), "Locked");
  for (const auto& [id, name] :
       std::vector<std::pair<int32_t, const char*>>{{kChangeSectionName, "Section"},
                                                    {kChangeFieldDefinition, "Data field"},
                                                    {kChangeAttachment, "File attachment"},
                                                    {kChangeIcon, "Category image"},
                                                    {777, "<unknown>"}}) {
    EXPECT_EQ(cell(w.Change(w.mail->Guid(), id, "", ""), kLogColumnField), name);
  }
  // Id 50 in Note's own folder, and the first definition of an id elsewhere for an item that
  // is gone.
  EXPECT_EQ(cell(w.Change(w.note->Guid(), 50, "", ""), kLogColumnField), "Remark");
  TGuid gone{};
  gone.bytes[0] = 0xEE;
  EXPECT_EQ(cell(w.Change(gone, 50, "", ""), kLogColumnField), "Remark");
  EXPECT_EQ(cell(w.Change(gone, 50, "", ""), kLogColumnTitle), "<unknown>");
}

}  // namespace
}  // namespace pelorin
