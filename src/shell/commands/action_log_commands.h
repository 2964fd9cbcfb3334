#pragma once

namespace pelorin::shell {

struct MainFormHandlers;

// "Action log..." (the selected folder or record) and "Full action log..." (the database).
void InstallActionLogHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
