#include "shell/workspace/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/text_time/clock.h"
#include "platform/text_time/text.h"
#include "shell/workspace/folder_watch.h"

namespace pelorin::shell {

namespace {

// How much older than the moment of its listing the folder's last change must be for the
// listing to be trusted: beyond the coarsest time stamps of the file systems in use (two
// seconds) and the lag of the kernel's coarse clock behind the real one.
constexpr int64_t kSettledFolderNs = 2'000'000'000;

bool HasLockExtension(std::string_view name) {
  constexpr std::string_view kLock = ".lock";
  // Only a name ending in a "k" of either case, or in a byte beyond ASCII, can end so: the
  // comparison without regard to case is spared for all others.
  if (name.size() < kLock.size() ||
      !(name.back() == 'k' || name.back() == 'K' || (name.back() & 0x80) != 0)) {
    return false;
  }
  return SameText(name.substr(name.size() - kLock.size()), kLock);
}

}  // namespace

bool MatchesFoldedMask(std::string_view text, std::string_view mask) {
  size_t t = 0, m = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = t;
    } else if (star != std::string::npos) {
      m = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') {
    ++m;
  }
  return m == mask.size();
}

FolderListings::Listing* FolderListings::Find(const std::string& dir) {
  for (Listing& listing : listings_) {
    if (listing.dir == dir) return &listing;
  }
  return nullptr;
}

bool FolderListings::Read(int folder_fd, const std::string& name_template, Listing& listing) {
  // Straight from the folder's own descriptor, which stays open for the scan, into a buffer
  // kept for the next listing: a directory stream's 32 KB buffer, allocated at each listing,
  // would also have the heap sort out every small block freed since the last one.
  if (::lseek(folder_fd, 0, SEEK_SET) != 0) return false;
  constexpr size_t kEntryBytes = 32768;
  entries_.resize(kEntryBytes / sizeof(uint64_t));
  listing.files.clear();
  listing.to_resolve.clear();
  const std::string mask = FoldCase(name_template);
  std::string folded;
  for (;;) {
    // An error part-way ends the listing with what was read, as the end of the entries does.
    const ssize_t got = ::getdents64(folder_fd, entries_.data(), kEntryBytes);
    if (got <= 0) break;
    const auto* bytes = reinterpret_cast<const char*>(entries_.data());
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(bytes + at);
      at += e->d_reclen;
      FoldCaseInto(e->d_name, folded);
      // Lock files of databases, which a template ending in ".*" would list.
      if (!MatchesFoldedMask(folded, mask) || HasLockExtension(e->d_name)) continue;
      // The entry's type spares a look at the file; a link, or a file system that does not
      // say, is asked what the name stands for.
      if (e->d_type == DT_REG) {
        listing.files.emplace_back(e->d_name);
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        listing.to_resolve.emplace_back(e->d_name);
      }
    }
  }
  return true;
}

bool FolderListings::List(const std::string& dir, int folder_fd, const std::string& name_template,
                          KeptListing use, std::vector<std::string_view>& names) {
  names.clear();
  // Taken before the folder's status: a change after this moment gets times no older.
  const int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(AppClock().Now().time_since_epoch())
          .count();
  struct stat st {};
  Listing* listing = Find(dir);
  if (::fstat(folder_fd, &st) != 0) {
    if (listing != nullptr) listings_.erase(listings_.begin() + (listing - listings_.data()));
    return false;
  }
  const FileStamp stamp = FileStamp::Of(st);
  const bool reuse = use == KeptListing::kUse && listing != nullptr && listing->trusted &&
                     listing->stamp == stamp && listing->name_template == name_template;
  if (!reuse) {
    if (listing == nullptr) {
      listing = &listings_.emplace_back();
      listing->dir = dir;
    }
    listing->name_template = name_template;
    listing->stamp = stamp;
    listing->trusted = false;
    if (!Read(folder_fd, name_template, *listing)) {
      listings_.erase(listings_.begin() + (listing - listings_.data()));
      return false;
    }
    listing->trusted =
        now_ns - stamp.LastChangeNs() >= kSettledFolderNs && !IsRemoteFileSystem(dir);
  }
  names.reserve(listing->files.size() + listing->to_resolve.size());
  for (const std::string& name : listing->files) {
    names.emplace_back(name);
  }
  for (const std::string& name : listing->to_resolve) {
    struct stat target {};
    if (::fstatat(folder_fd, name.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode)) {
      names.emplace_back(name);
    }
  }
  return true;
}

bool FolderListings::Trusted(const std::string& dir, const std::string& name_template) const {
  for (const Listing& listing : listings_) {
    if (listing.dir == dir) return listing.trusted && listing.name_template == name_template;
  }
  return false;
}

FolderListings& KeptFolderListings() {
  static FolderListings listings;
  return listings;
}

}  // namespace pelorin::shell
