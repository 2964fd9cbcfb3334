#pragma once

// The two reasons a save rewrites its file in place instead of renaming a new one over it, and
// the replacing save to compare with: a second hard link, and a file of another owner in the
// folder a team shares (the owner's file, mode 0660, in a set-group-id folder of the team's
// group, saved by another member). Making files of another owner needs root.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/safe_save.h"
#include "support/child_process.h"

namespace pelorin::testing {

inline constexpr uid_t kFileOwner = 12345;
inline constexpr uid_t kTeamMember = 65534;
inline constexpr gid_t kTeam = 23456;

enum class SaveFallback { Replaced, HardLink, OtherOwner };

inline const char* NameOf(SaveFallback fallback) {
  switch (fallback) {
    case SaveFallback::Replaced:
      return "replaced";
    case SaveFallback::HardLink:
      return "second hard link";
    case SaveFallback::OtherOwner:
      return "file of another owner";
  }
  return "?";
}

// A step of a save at which a kill comes, and what the next open finds then.
struct KillPoint {
  SafeSaveStep step;
  // A replacing save killed here leaves the new content.
  bool replacing_new;
  // A save in place killed here leaves the new content once the next open is done ...
  bool in_place_new;
  // ... because that open finished the rewrite from the recovery copy.
  bool in_place_finished;
};

inline constexpr KillPoint kKillPoints[] = {
    {SafeSaveStep::CreateTemporary, false, false, false},
    {SafeSaveStep::Write, false, false, false},
    {SafeSaveStep::Flush, false, false, false},
    {SafeSaveStep::RecordRewrite, false, false, false},
    // In place, the copy is a recovery copy from here on.
    {SafeSaveStep::Close, false, true, true},
    {SafeSaveStep::Replace, false, false, false},
    {SafeSaveStep::RewriteInPlace, false, true, true},
    // The rewrite is done (not yet flushed, which a kill does not undo).
    {SafeSaveStep::FlushTarget, false, true, false},
    {SafeSaveStep::RemoveCopy, false, true, false},
    {SafeSaveStep::FlushFolder, true, true, false},
};

// Whether a save of this set-up runs the step.
inline bool SaveRuns(SaveFallback fallback, SafeSaveStep step) {
  if (fallback != SaveFallback::Replaced) return step != SafeSaveStep::Replace;
  return step != SafeSaveStep::RecordRewrite && step != SafeSaveStep::RewriteInPlace &&
         step != SafeSaveStep::FlushTarget && step != SafeSaveStep::RemoveCopy;
}

// Whether the next open after a kill at `point` finds the new content (a save that does not run
// the step ends with it), and whether it finished the save.
inline bool LeavesNew(SaveFallback fallback, const KillPoint& point) {
  if (!SaveRuns(fallback, point.step)) return true;
  return fallback == SaveFallback::Replaced ? point.replacing_new : point.in_place_new;
}
inline bool NextOpenFinishes(SaveFallback fallback, const KillPoint& point) {
  return fallback != SaveFallback::Replaced && SaveRuns(fallback, point.step) &&
         point.in_place_finished;
}

// Gives the existing `file` in `folder` (below `parent`) the set-up of `fallback`: a second name
// `link` for a hard link; for a file of another owner the team's folder and the owner's file
// (parent made passable for the others). False when that needs root and we are not.
inline bool ShareFile(SaveFallback fallback, const std::string& parent, const std::string& folder,
                      const std::string& file, const std::string& link) {
  EXPECT_EQ(::chmod(file.c_str(), 0660), 0);
  if (fallback == SaveFallback::HardLink) {
    EXPECT_EQ(::link(file.c_str(), link.c_str()), 0);
  }
  if (fallback != SaveFallback::OtherOwner) return true;
  if (::geteuid() != 0) return false;
  EXPECT_EQ(::chmod(parent.c_str(), 0755), 0);
  EXPECT_EQ(::chown(folder.c_str(), 0, kTeam), 0);
  EXPECT_EQ(::chmod(folder.c_str(), 02770), 0);
  EXPECT_EQ(::chown(file.c_str(), kFileOwner, kTeam), 0);
  return true;
}

// Runs `body` in a child as the member who saves (for a file of another owner), else as we are.
template <class F>
pid_t SpawnMember(SaveFallback fallback, F body) {
  return fallback == SaveFallback::OtherOwner ? SpawnAs(kTeamMember, kTeam, body) : Spawn(body);
}

// Runs `body` in a child as the file's owner (for a file of another owner), else as we are.
template <class F>
pid_t SpawnOwner(SaveFallback fallback, F body) {
  return fallback == SaveFallback::OtherOwner ? SpawnAs(kFileOwner, kTeam, body) : Spawn(body);
}

// The names in `folder` other than the file and its second name: what saves left beside it.
inline std::vector<std::string> LeftBeside(const std::string& folder, const std::string& file,
                                           const std::string& link) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (path != file && path != link) names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace pelorin::testing
