#include "shell/startup/instance_handover.h"

#include "platform/instance/program_instance.h"
#include "shell/mainwindow/app_messages.h"
#include "shell/program/command_line.h"

namespace pelorin::shell {

namespace {

// A reply that never came (the instance went away or refused the request) reads as 0, the
// answer of a message nobody handled.
int32_t Reply(std::optional<int64_t> reply) { return static_cast<int32_t>(reply.value_or(0)); }

}  // namespace

int32_t HandOverToInstance(const InstanceLink& instance, int32_t command, intptr_t param,
                           const std::string& data) {
  switch (command) {
    case command::kNormalStart:
    case command::kOpenApp:
      static_cast<void>(instance.Send(app_message::kRestoreApp, 0, 0));
      static_cast<void>(instance.BringToFront());
      return -1;
    case command::kAddData:
    case command::kSyncData:
      static_cast<void>(instance.BringToFront());
      return Reply(instance.SendCopyData(static_cast<uint32_t>(command), data + '\0'));
    case command::kActiveSync:
      return Reply(instance.Send(app_message::kActiveSync, param, 1));
    default:
      break;
  }
  if (command >= command::kSaveForm) {
    // Pointers and handles of this process mean nothing to the other one: only the command and
    // its flag travel.
    static_cast<void>(instance.Post(static_cast<uint32_t>(command), 0, 1));
    return -1;
  }
  static_cast<void>(instance.BringToFront());
  return Reply(instance.Send(static_cast<uint32_t>(command), param, 1));
}

}  // namespace pelorin::shell
