#pragma once

namespace pelorin::shell {

class TMainForm;

// "Action log..." (the selected folder or record) and "Full action log..." (the database).
void ActionLogCommand(TMainForm& mf);
void FullActionLogCommand(TMainForm& mf);

}  // namespace pelorin::shell
