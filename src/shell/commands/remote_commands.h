#pragma once

#include <string>

namespace pelorin::shell {

class TMainForm;

// The two commands a second instance can hand over. Errors never escape: they are shown and the
// command reports false.
// "add": stores a record made from `record_text` in the database the options name.
bool AddDataCommand(TMainForm* main_form, const std::string& options,
                    const std::string& record_text);
// "sync": synchronises the database the options name with its copy elsewhere.
bool SyncCommand(TMainForm* main_form, const std::string& options);

}  // namespace pelorin::shell
