// Two processes and one database file: while one has it open for writing, the other opens it
// read-only and says so; once the first has closed it, the second can write.
#include <sys/wait.h>
#include <unistd.h>

#include "database/items/pwd_items_list.h"
#include "database/support/database_file_test_support.h"

namespace pelorin::file_testing {
namespace {

class DatabaseFileProcessTest : public DatabaseFileTest {};

void WriteByte(int fd, char c) { ASSERT_EQ(::write(fd, &c, 1), 1); }

char ReadByte(int fd) {
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : '\0';
}

TEST_F(DatabaseFileProcessTest, SecondProcessOpensReadOnlyUntilTheFirstCloses) {
  const std::string path = Path("shared.pwd");
  {
    TPwdBase base;
    base.SetFileName(path);
    base.SetPassword(kDbPassword);
    base.SetName("Two processes");
    base.Save();
  }
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first process: holds the database open for writing until told to close it.
    ::close(toParent[0]);
    ::close(toChild[1]);
    int code = 0;
    try {
      TPwdBase base;
      base.SetFileName(path);
      base.Open(kDbPassword);
      if (!base.FileHeld() || base.ReadOnly()) code = 2;
      char ready = code == 0 ? 'r' : 'x';
      if (::write(toParent[1], &ready, 1) != 1) code = 3;
      char go = 0;
      if (::read(toChild[0], &go, 1) != 1) code = 4;
      base.Close();
    } catch (...) {
      code = 5;
    }
    char done = 'd';
    if (::write(toParent[1], &done, 1) != 1) code = 6;
    ::_exit(code);
  }
  ::close(toParent[1]);
  ::close(toChild[0]);
  ASSERT_EQ(ReadByte(toParent[0]), 'r');

  TPwdBase second;
  second.SetFileName(path);
  second.Open(kDbPassword);
  EXPECT_TRUE(second.IsOpen());
  EXPECT_TRUE(second.ReadOnly());
  EXPECT_EQ(second.ReadOnlyReason(), 1);
  EXPECT_FALSE(second.FileHeld());
  EXPECT_EQ(second.Name(), "Two processes");

  WriteByte(toChild[1], 'g');
  EXPECT_EQ(ReadByte(toParent[0]), 'd');
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(toParent[0]);
  ::close(toChild[1]);

  // The first has closed it: the second can hold it and write.
  EXPECT_TRUE(second.AcquireFile());
  EXPECT_FALSE(second.ReadOnly());
  EXPECT_EQ(second.ReadOnlyReason(), 0);
  second.SetName("Written by the second");
  second.Save();
  second.Close();
  TPwdBase check;
  check.LoadFromFile(path);
  EXPECT_EQ(check.Name(), "Written by the second");
}

}  // namespace
}  // namespace pelorin::file_testing
