#pragma once

// What an export writes: the records of a start folder's subtree block by block, one block per
// folder structure, or the rows of the record list under one structure; and the file's bytes
// built from that.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/wiping_allocator.h"
#include "reports/export/export_format.h"

namespace pelorin {

class TPwdFolder;
class TPwdPassword;
class TzqColumnsList;

enum class TExportLayout {
  // Every folder of the start folder's subtree under the block of its structure.
  kByStructure,
  // The given rows, in order, under the first block's structure; no folder lines.
  kByRows,
};

// One folder structure.
struct TExportBlock {
  // The folder that owns the field definitions.
  const TPwdFolder* owner = nullptr;
  // The chosen columns (their visible ones are written); none writes nothing unless all
  // columns are exported.
  const TzqColumnsList* columns = nullptr;
};

// A large export builds its text on several threads, in pieces of the records in writing order
// that the threads take one after the other, a few pieces per thread, so that a thread that gets
// a core late leaves its share to the others. The calling thread builds pieces too and makes all
// the progress reports; the pieces in order are the bytes of the export on one thread.
struct TExportThreads {
  // At most this many threads, the calling thread's included (0: as many as pay, at most
  // kExportMaxThreads; 1: the calling thread alone).
  unsigned threads = 0;
  // The fewest records per thread: an export of fewer than twice this many stays on one thread.
  int32_t run_records = 1000;
};
inline constexpr unsigned kExportMaxThreads = 4;

struct TExportRequest {
  TExportFormat format;
  TExportLayout layout = TExportLayout::kByStructure;
  bool column_titles = true;
  bool folder_names = false;
  // Every field of the structure, hidden ones included, in the record list's column order.
  bool all_columns = true;
  // Where the walk by structure starts (it is visited first).
  TPwdFolder* start = nullptr;
  std::vector<TExportBlock> blocks;
  // kByRows: the records in list order.
  std::vector<TPwdPassword*> rows;
  TExportUserNamer user_namer;
  // Only exports by structure that name no users ("modified by" with a user_namer: the namer is
  // called on the calling thread) use several threads.
  TExportThreads threading;
};

// Told how many of the records were written so far, now and then; may throw to stop the export.
using TExportProgress = std::function<void(int32_t done, int32_t total)>;
// Records between two progress reports.
inline constexpr int32_t kExportProgressStep = 256;

// The bytes of the file in pieces, in order, each in memory that is wiped when released (the
// text holds the values in clear; so is every buffer of it that the export gives up, also when
// it stops or fails). A folder the session may not see is left out with all its sub-folders,
// and so is a record the session may not see.
using TExportPieces = WipingVector<WipingString>;
[[nodiscard]] TExportPieces BuildExportPieces(const TExportRequest& request,
                                              const TExportProgress& progress = {});
// The same bytes whole.
WipingString BuildExportText(const TExportRequest& request, const TExportProgress& progress = {});
// Writes the pieces to the descriptor `fd` of the file `path` (named in errors), with as few
// writes as the system allows.
void WriteExportPieces(int fd, const std::string& path, const TExportPieces& pieces);

}  // namespace pelorin
