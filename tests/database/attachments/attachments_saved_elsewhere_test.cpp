// A database open here whose file another program saves afterwards: the attachments' contents
// now lie elsewhere in the file (or in another file under the same name), so reading one as the
// database was read would give the bytes of another version or of nothing. The read says that
// the file was saved elsewhere instead, and once the database is read again its contents read
// whole; nothing changes for a file that nobody saved since.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "database/attachments/record_attachments.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/attachments_test_support.h"
#include "database/support/database_file_test_support.h"
#include "support/child_process.h"

namespace pelorin::file_testing {
namespace {

using pelorin::attachment_testing::RandomBytes;
using pelorin::attachment_testing::ReadContent;

void SetContent(TPwdFileAttach& file, const std::string& bytes) {
  TStdMemoryStream source;
  source.WriteBuffer(bytes.data(), bytes.size());
  source.SetPosition(0);
  file.SetContent(source, static_cast<uint32_t>(bytes.size()));
}

TPwdPassword& Holder(TPwdBase& base) {
  return *static_cast<TPwdPassword*>(base.AllRecords().Items().at(0));
}

class AttachmentsSavedElsewhereTest : public DatabaseFileTest {};

TEST_F(AttachmentsSavedElsewhereTest, AContentOfAFileSavedSinceIsNotReadFromItsOldPlace) {
  struct Case {
    const char* what;
    bool hard_link;  // the other program's save rewrites the file in place
    bool saved_elsewhere;
  };
  const Case cases[] = {
      {"replaced by another program", false, true},
      {"rewritten in place by another program", true, true},
      {"not saved since", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Path("shared.pwd");
    ::unlink(db.c_str());
    ::unlink(Path("link.pwd").c_str());
    {
      TPwdBase base;
      base.SetFileName(db);
      base.SetPassword(kDbPassword);
      base.SetConcurrentWrite(true);  // held by nobody, so that the other program may save
      TPwdPassword* record = AddRecord(base, {{0, "Holder"}});
      for (const char* name : {"first.bin", "second.bin"})
        record->GetFiles().AddNew(true).Name = name;
      SetContent(record->GetFiles().GetItem(0), RandomBytes(100 * 1024, 1));
      SetContent(record->GetFiles().GetItem(1), RandomBytes(200 * 1024, 2));
      base.Save();
    }
    if (c.hard_link) {
      ASSERT_EQ(::link(db.c_str(), Path("link.pwd").c_str()), 0);
    }
    TPwdBase here;
    here.SetFileName(db);
    here.Open(kDbPassword);
    if (c.saved_elsewhere) {
      // The other program's save makes the first content larger, so the second moves.
      const pid_t other = testing::Spawn([&] {
        try {
          TPwdBase there;
          there.SetFileName(db);
          there.Open(kDbPassword);
          SetContent(Holder(there).GetFiles().GetItem(0), RandomBytes(300 * 1024, 3));
          there.Save();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "save: %s\n", e.what());
          return 1;
        }
        return 0;
      });
      ASSERT_EQ(testing::ExitCode(other), 0);
      std::string read;
      try {
        read = ReadContent(Holder(here).GetFiles().GetItem(1));
        ADD_FAILURE() << "read " << read.size()
                      << " bytes, the original content: " << (read == RandomBytes(200 * 1024, 2));
      } catch (const EArchiveError& e) {
        EXPECT_NE(std::string(e.what()).find("was saved by another program after it was read here"),
                  std::string::npos)
            << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "another failure: " << e.what();
      }
      here.Reload();
      EXPECT_EQ(ReadContent(Holder(here).GetFiles().GetItem(0)), RandomBytes(300 * 1024, 3));
    }
    EXPECT_EQ(ReadContent(Holder(here).GetFiles().GetItem(1)), RandomBytes(200 * 1024, 2));
  }
}

}  // namespace
}  // namespace pelorin::file_testing
