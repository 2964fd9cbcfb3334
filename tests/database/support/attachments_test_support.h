/*
 * Builds databases with attached files, saves them and opens them again, so that a test can
 * compare contents after a round trip. The usual path is NewBase, Attach, SaveBase, then Reopen
 * with the same path, password and cipher ids, and ReadContent on what FindFile returns. Reopen
 * needs the first database still in memory, because the file holds no records and the descriptors
 * are copied from there. The fixture points TMPDIR into its own folder, which lets a test count
 * the temporary files left behind.
 */
#pragma once

// Helpers of the attachment and archive tests: a private folder per test, databases whose
// "file" is a few body bytes followed by the archive, reopening by descriptors, random content.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/items/pwd_items_list.h"
#include "database/streams/fd_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/model_test_support.h"
#include "platform/files/checked_io.h"

namespace pelorin::attachment_testing {

using namespace model_testing;

// These 19 bytes come first in the file, so saving starts at a stream offset other than 0.
inline const std::string kBody = "BODY-BYTES-STAND-IN";

class AttachmentTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/pelorin-attach-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Copied into a string before setenv runs, as that call may invalidate the pointer from
    // getenv.
    oldTmp_ = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    std::filesystem::create_directory(dir_ + "/tmp");
    ::setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    std::error_code ignored;
    // A test may have taken rights away from the folder; without them remove_all could not empty
    // it. The error code keeps a failed cleanup from throwing.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(dir_, ignored);
    ModelTest::TearDown();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  size_t TempFileCount() const {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_ + "/tmp")) {
      (void)e;
      ++n;
    }
    return n;
  }

  std::string dir_;
  std::string oldTmp_;
};

inline std::string RandomBytes(size_t size, uint32_t seed) {
  // The standard fixes the sequence of mt19937, so a seed gives the same bytes everywhere.
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

inline std::unique_ptr<TPwdBase> NewBase(const std::string& password = kPassword,
                                         const std::string& ids = kCipherIds) {
  auto base = std::make_unique<TPwdBase>();
  base->SetPassword(password);
  base->Archive().SetFilesKey(password, ids);
  return base;
}

inline TPwdFileAttach& Attach(TPwdPassword& record, const std::string& name,
                              const std::string& content, FileTime lastWrite = 0) {
  TPwdFileAttach& file = record.GetFiles().AddNew(true);
  file.LastWriteTime = lastWrite;  // the header goes into the content with it
  TStdMemoryStream source;
  source.WriteBuffer(content.data(), content.size());
  // Without the rewind SetContent would start reading at the end of the source.
  source.SetPosition(0);
  file.SetContent(source, static_cast<uint32_t>(content.size()));
  file.Name = name;
  return file;
}

inline std::string ReadContent(TPwdFileAttach& file) {
  auto data = file.OpenData();
  std::string s(file.Size, '\0');
  data->ReadBuffer(s.data(), s.size());
  return s;
}

// Writes the database "file": body bytes, then the archive; put in place like a save.
inline void SaveBase(TPwdBase& base, const std::string& path,
                     const std::string& password = kPassword, const std::string& ids = kCipherIds) {
  // Written beside the target and renamed at the end, so a failed save leaves the file at path as
  // it was.
  const std::string next = path + ".new";
  const int fd = ::open(next.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  TFdStream out(UniqueFd(fd), next);
  out.WriteBuffer(kBody.data(), kBody.size());
  try {
    base.Archive().SaveToFile(out, password, ids);
  } catch (...) {
    // The archive is told to drop the save before the partial file goes; the error then travels on
    // to the test.
    base.Archive().AbandonSave();
    ::unlink(next.c_str());
    throw;
  }
  out.Close();
  ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
  // Comes after the rename, when path already names the new file. If the rename fails, the
  // assertion returns first and this is skipped.
  base.Archive().AfterSave(path);
}

inline std::string FileBytes(const std::string& path) { return ReadFileBytes(path, 1u << 30); }

// A database with the same records and descriptors, its archive read from path.
inline std::unique_ptr<TPwdBase> Reopen(TPwdBase& from, const std::string& path,
                                        const std::string& password = kPassword,
                                        const std::string& ids = kCipherIds) {
  auto base = NewBase(password, ids);
  for (TPwdItem* item : from.AllRecords().Items()) {
    auto* source = static_cast<TPwdPassword*>(item);
    TPwdPassword* record = AddRecord(*base, {});
    // The record is added even when it has no files, so both databases keep the same number of
    // records.
    if (source->Files() == nullptr) continue;
    for (int32_t i = 0; i < source->Files()->Count(); ++i) {
      const TPwdFileAttach& f = source->Files()->GetItem(i);
      // Descriptors alone are copied, before the archive is loaded; the content has to come from
      // the file.
      TPwdFileAttach& copy = record->GetFiles().AddNew(false);
      copy.Guid = f.Guid;
      copy.Size = f.Size;
      copy.StoredSize = f.StoredSize;
      copy.Name = f.Name;
      copy.Description = f.Description;
    }
  }
  base->Archive().SetFileName(path);
  TFdStream in = TFdStream::OpenRead(path);
  base->Archive().LoadFromFile(in);
  return base;
}

// Gives the first match in the archive's sorted order, or nullptr if no file has the name.
inline TPwdFileAttach* FindFile(TPwdBase& base, const std::string& name) {
  for (TPwdFileAttach* f : base.Archive().SortedAttachments()) {
    if (f->Name == name) return f;
  }
  return nullptr;
}

}  // namespace pelorin::attachment_testing
