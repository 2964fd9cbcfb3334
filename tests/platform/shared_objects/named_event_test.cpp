// Named events shared by this user's processes: made and opened by name, set in one process and
// seen in another, the reset kinds, and objects that are no event of this user's left alone.
#include "platform/shared_objects/named_event.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "crypto/exception.h"
#include "platform/shared_objects/shared_mapping.h"
#include "platform/text_time/clock.h"
#include "support/child_process.h"
#include "support/shared_objects_test.h"

namespace pelorin {
namespace {

// A name no other test process uses at the same time.
std::string UniqueName(const std::string& base) { return base + "-" + std::to_string(::getpid()); }

class NamedEventTest : public ::testing::Test {
 protected:
  void TearDown() override { NamedEvent::Remove(name_); }
  testing::ScopedSharedObjects objects_;
  std::string name_ = UniqueName("TestEvent");
};

TEST_F(NamedEventTest, OneEventByNameForEveryHandle) {
  EXPECT_EQ(NamedEvent::Open(name_), nullptr);
  EXPECT_EQ(UserObjectPath(name_),
            objects_.RuntimeFolder() + "/pelorin/" + objects_.Namespace() + "-" + name_);
  std::unique_ptr<NamedEvent> made = NamedEvent::Create(name_, EventReset::kManual, false);
  std::unique_ptr<NamedEvent> opened = NamedEvent::Open(name_);
  ASSERT_NE(opened, nullptr);
  EXPECT_FALSE(opened->IsSet());
  made->Set();
  EXPECT_TRUE(opened->IsSet());
  // A manual-reset event stays set for every waiter until it is reset.
  EXPECT_TRUE(opened->Wait(0));
  EXPECT_TRUE(made->Wait(0));
  opened->Reset();
  EXPECT_FALSE(made->Wait(0));
  // Making it again opens it, with its state.
  made->Set();
  EXPECT_TRUE(NamedEvent::Create(name_, EventReset::kAuto, false)->IsSet());
  for (const char* bad : {"", "a/b", ".", ".."}) {
    EXPECT_THROW(static_cast<void>(UserObjectPath(bad)), Exception) << bad;
  }
  EXPECT_THROW(static_cast<void>(UserObjectPath(std::string(300, 'n'))), Exception);
}

TEST_F(NamedEventTest, AnAutoResetEventWakesOneWaitAndAnotherProcessSetsIt) {
  std::unique_ptr<NamedEvent> event = NamedEvent::Create(name_, EventReset::kAuto, true);
  EXPECT_TRUE(event->Wait(0));
  EXPECT_FALSE(event->IsSet());
  const std::string name = name_;
  const pid_t child = testing::Spawn([&name] {
    std::unique_ptr<NamedEvent> other = NamedEvent::Open(name);
    if (other == nullptr) return 2;
    other->Set();
    return 0;
  });
  EXPECT_TRUE(event->Wait(10000));
  EXPECT_EQ(testing::ExitCode(child), 0);
  EXPECT_FALSE(event->IsSet());
}

TEST_F(NamedEventTest, AnObjectOpenToOthersOrNotMadeAsAnEventIsNotOpened) {
  // An opener waits a little for a maker that is still setting the event up: by this clock.
  ManualClock clock;
  ScopedClockOverride use(clock);
  struct Case {
    const char* name;
    mode_t mode;
    off_t size;
  };
  const Case cases[] = {
      {"readable by others", 0644, 4096}, {"too small", 0600, 8}, {"never made ready", 0600, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = UserObjectPath(name_);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, c.mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchmod(fd, c.mode), 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ::close(fd);
    EXPECT_EQ(NamedEvent::Open(name_), nullptr);
    NamedEvent::Remove(name_);
  }
}

}  // namespace
}  // namespace pelorin
