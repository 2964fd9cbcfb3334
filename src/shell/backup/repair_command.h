#pragma once

#include <string>

namespace pelorin {
class TPwdBase;
}

namespace pelorin::shell {

class TMainForm;

// Reads every attachment content of the database that the session may extract and deletes each
// one that cannot be read (the deletion is logged like the user's own); the report gets a line
// (CR LF, then the name) per removal. Runs the database's progress ("Checking files", in KB of
// the archive's contents). A cancel in the progress window (UserCanceledError) passes on; the
// removals made until then stay. Other failures than reading pass on too.
void RemoveDamagedAttachments(TPwdBase& db, std::string& report);

// "Repair": after the question, under the lock of a shared database, the damaged attachments of
// the current database are removed; the result is saved (shared database) or left modified, and
// reported.
void RepairCommand(TMainForm& main_form);

}  // namespace pelorin::shell
