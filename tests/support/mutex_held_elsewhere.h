#pragma once

// A named mutex held by another process for as long as the object lives, for tests of what a
// waiter does when the other side keeps the mutex.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/named_mutex.h"
#include "support/child_process.h"

namespace pelorin::testing {

class MutexHeldElsewhere {
 public:
  // Returns once the child holds the mutex `name` (which must exist).
  explicit MutexHeldElsewhere(const std::string& name)
      : held_(NamedEvent::Create(name + "-Held", EventReset::kManual, false)),
        release_(NamedEvent::Create(name + "-Release", EventReset::kManual, false)) {
    child_ = Spawn([name] {
      std::unique_ptr<NamedMutex> other = NamedMutex::Open(name);
      if (other == nullptr || !other->Lock(10000)) return 2;
      NamedEvent::Open(name + "-Held")->Set();
      const bool released = NamedEvent::Open(name + "-Release")->Wait(10000);
      other->Unlock();
      return released ? 0 : 3;
    });
    EXPECT_TRUE(held_->Wait(10000)) << "the child did not take " << name;
  }
  ~MutexHeldElsewhere() {
    release_->Set();
    EXPECT_EQ(ExitCode(child_), 0);
  }
  MutexHeldElsewhere(const MutexHeldElsewhere&) = delete;
  MutexHeldElsewhere& operator=(const MutexHeldElsewhere&) = delete;

 private:
  std::unique_ptr<NamedEvent> held_;
  std::unique_ptr<NamedEvent> release_;
  pid_t child_ = -1;
};

}  // namespace pelorin::testing
