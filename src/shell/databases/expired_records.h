#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_time/date_time.h"

namespace pelorin {
class TPwdBase;
class TPwdFolder;
}  // namespace pelorin

namespace pelorin::gui {
class ListView;
}

namespace pelorin::shell {

// Lists the expired records of the folder above an "Expired records" node: the records of its
// database that use the folder's field list and whose "Expires" value has a day part and lies
// before now, sorted by the folder's sort column (else its first visible column) in its own
// direction; the list's tag is the folder.
void ShowExpiredRecords(TPwdFolder& folder, gui::ListView& list);
// The records in the folder's whole subtree whose "Expires" value has a day part and lies
// before `now`.
int32_t CountExpiredRecords(TPwdFolder& folder, TDateTime now);

// Warns about every database of the list that holds expired records ("%s (expired records: %d)"
// each); closed databases are read in their plain part for it, without a password, and dropped
// again afterwards.
void ReportExpiredRecords();

// The name behind a user mark of a change-log entry or a "Modified by" value: 16 bytes of a
// user's or group's GUID, for a Windows group followed by the SID of the account that logged on
// through it (its account name is given then). "<unknown>" when the mark names nobody.
void UserNameFromGuid(TPwdBase& database, std::string_view text, std::string& name);

}  // namespace pelorin::shell
