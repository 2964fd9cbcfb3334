#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_stamp.h"

namespace pelorin::shell {

// Whether a scan may take a folder's names from its kept listing.
enum class KeptListing {
  kUse,     // when the folder is unchanged since a listing that can be trusted
  kIgnore,  // read the folder in any case (and keep what was read)
};

// Whether a file name matches a case-folded template ("*" any text, "?" one character); the
// name must be case-folded too.
bool MatchesFoldedMask(std::string_view text, std::string_view mask);

// The names of the database folders' files that match the file-name template, kept from one
// scan to the next. A folder whose own status (device, inode, size, modification and change
// times) is what it was when it was listed with the same template holds the same names, and
// is not read again. A listing is trusted only when the folder's times were safely older than
// the moment it was read (a name added in the same clock tick would leave them unchanged), and
// never on a network share (another machine's change need not show in the times at once).
// Names that are links or of a type the folder does not tell are asked what they stand for at
// every scan: a link's target may come and go with no change to the folder.
class FolderListings {
 public:
  // The folder's ordinary files (a link counts by what it points to) whose names match the
  // template, lock files of databases left out, in no particular order. `folder_fd` is the
  // folder (`dir`, ending in "/") opened for reading. The views stay valid until the next List
  // or Clear; each views a whole kept string (a zero follows it). False when the folder cannot
  // be read.
  [[nodiscard]] bool List(const std::string& dir, int folder_fd, const std::string& name_template,
                          KeptListing use, std::vector<std::string_view>& names);
  // Forgets every listing.
  void Clear() { listings_.clear(); }
  // Whether the next List of the folder with that template may take the kept names (when the
  // folder's status is still the same).
  [[nodiscard]] bool Trusted(const std::string& dir, const std::string& name_template) const;

 private:
  struct Listing {
    std::string dir;
    std::string name_template;
    FileStamp stamp;
    bool trusted = false;
    std::vector<std::string> files;       // ordinary files as the folder tells
    std::vector<std::string> to_resolve;  // links and names of untold type
  };
  Listing* Find(const std::string& dir);
  bool Read(int folder_fd, const std::string& name_template, Listing& listing);

  std::vector<Listing> listings_;
  // The folder entries as the system hands them out, kept between listings (a directory
  // stream would allocate its buffer at each one).
  std::vector<uint64_t> entries_;
};

// The listings of the discovery's scans, which run on the GUI thread; no other thread may touch
// them (the scan's own helper threads take only the files' statuses).
FolderListings& KeptFolderListings();

}  // namespace pelorin::shell
