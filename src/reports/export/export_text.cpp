#include "reports/export/export_text.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "database/items/field_value_format.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/protected_string.h"
#include "gui/columns/column_model.h"
#include "platform/files/checked_io.h"
#include "platform/memory/prefetch.h"

namespace pelorin {

namespace {

// The records lie scattered in memory: each record object is asked into the cache this many
// records ahead, and its values (found through the object, by then in the cache) half as far.
constexpr size_t kObjectsAhead = 8;
constexpr size_t kValuesAhead = 4;

// The folders of the subtree in walking order (depth first, in item order, the folder first),
// without the folders the session may not see and what lies below them.
void CollectFolders(TPwdFolder& folder, std::vector<TPwdFolder*>& out) {
  out.push_back(&folder);
  const TPwdItemsList& items = *folder.GetItems();
  const bool folderVisible = folder.HasRight("", false);
  for (int32_t i = 0; i < items.Count(); ++i) {
    TPwdItem* item = items.GetItem(i);
    if (item->IsFolder() && item->MaySeeBelow(folderVisible)) {
      CollectFolders(static_cast<TPwdFolder&>(*item), out);
    }
  }
}

// The records of the folder the session may see; those that inherit the folder's permissions
// share its answer, asked once. Each is laid out against its list (GetFields), which ends bound
// to the last of them, as the export on one thread leaves it: the export on several threads
// reads them without binding the list.
std::vector<TPwdPassword*> VisibleRecords(const TPwdFolder& folder) {
  std::vector<TPwdPassword*> records;
  const TPwdItemsList& items = *folder.GetItems();
  const bool folderVisible = folder.HasRight("", false);
  const int32_t count = items.Count();
  for (int32_t i = 0; i < count; ++i) {
    if (i + static_cast<int32_t>(kObjectsAhead) < count) {
      PrefetchBytes(items.GetItem(i + static_cast<int32_t>(kObjectsAhead)), sizeof(TPwdItem));
    }
    TPwdItem* item = items.GetItem(i);
    if (!item->IsFolder() && item->MaySeeBelow(folderVisible)) {
      auto* record = static_cast<TPwdPassword*>(item);
      static_cast<void>(record->GetFields());
      records.push_back(record);
    }
  }
  return records;
}

// The columns a block writes; the temporary set of all columns is kept in `own`.
std::vector<const TzqColumn*> BlockColumns(const TExportRequest& request, const TExportBlock& block,
                                           std::unique_ptr<TzqColumnsList>& own) {
  std::vector<const TzqColumn*> columns;
  if (request.all_columns) {
    if (block.owner == nullptr) return columns;
    own = std::make_unique<TzqColumnsList>();
    own->SyncWithFields(*block.owner, false);
    for (int32_t i = 0; i < own->Count(); ++i) columns.push_back(own->GetItem(i));
    return columns;
  }
  if (block.columns == nullptr) return columns;
  for (int32_t i = 0; i < block.columns->Count(); ++i) {
    const TzqColumn* column = block.columns->GetItem(i);
    if (column->Visible) columns.push_back(column);
  }
  return columns;
}

// One block's folders with their records.
struct TBlockPlan {
  std::vector<const TzqColumn*> columns;
  std::unique_ptr<TzqColumnsList> own;
  std::vector<std::pair<TPwdFolder*, std::vector<TPwdPassword*>>> folders;
  bool writes = false;
};

class TProgressCounter {
 public:
  TProgressCounter(const TExportProgress& progress, int32_t total)
      : progress_(progress), total_(total) {
    if (progress_) progress_(0, total_);
  }
  void Step() {
    ++done_;
    if (progress_ && done_ % kExportProgressStep == 0) progress_(done_, total_);
  }

 private:
  const TExportProgress& progress_;
  int32_t total_;
  int32_t done_ = 0;
};

void PrefetchRecord(const std::vector<TPwdPassword*>& records, size_t i) {
  if (i + kObjectsAhead < records.size()) {
    PrefetchBytes(records[i + kObjectsAhead], sizeof(TPwdPassword));
  }
  if (i + kValuesAhead < records.size()) records[i + kValuesAhead]->PrefetchValues();
}

// Records written before the text's size is estimated.
constexpr int32_t kSizeSample = 64;

void BuildByRows(const TExportRequest& request, const TExportProgress& progress,
                 TExportPieces& out) {
  TExportWriter writer(request.format, request.user_namer);
  std::unique_ptr<TzqColumnsList> own;
  std::vector<const TzqColumn*> columns;
  if (!request.blocks.empty()) columns = BlockColumns(request, request.blocks.front(), own);
  if (request.column_titles && !request.blocks.empty()) writer.WriteTitles(columns);
  TProgressCounter counter(progress, static_cast<int32_t>(request.rows.size()));
  for (size_t i = 0; i < request.rows.size(); ++i) {
    PrefetchRecord(request.rows, i);
    TPwdPassword* record = request.rows[i];
    if (record->HasRight("", true)) writer.WriteExportRecord(*record, columns);
    counter.Step();
  }
  out.push_back(writer.TakeText());
}

// A run of the walk by structure: the records numbered [from, to) in writing order, and the
// lines of the blocks and folders (titles, folder lines) that come before the record numbered
// from..to-1, or from..to for the last run (blocks and folders without records at the end).
struct TRun {
  int32_t from = 0;
  int32_t to = 0;
  bool last = true;
};

// Told of every record written; on the calling thread it reports the progress of all runs.
class TRunCounter {
 public:
  virtual void Step() = 0;

 protected:
  ~TRunCounter() = default;
};

// Writes one run. `expected`: the records whose text the writer's buffer will hold (sized once
// from the first records, so that it is not copied again and again as it grows).
void WriteRun(const TExportRequest& request, const std::vector<TBlockPlan>& plans, const TRun& run,
              int32_t expected, TExportWriter& writer, TRunCounter& counter) {
  int32_t at = 0;  // records before the place the walk is at
  int32_t written = 0;
  bool first_block = true;
  auto lines_here = [&] { return at >= run.from && (at < run.to || (run.last && at == run.to)); };
  for (const TBlockPlan& plan : plans) {
    if (!plan.writes) continue;
    if (lines_here()) {
      if (!first_block) writer.EmptyLine();
      if (request.column_titles) writer.WriteTitles(plan.columns);
    }
    first_block = false;
    for (const auto& [folder, records] : plan.folders) {
      if (lines_here() && request.folder_names && !folder->GetPath().empty()) {
        writer.EmptyLine();
        writer.WriteFolderLine(*folder);
      }
      const auto count = static_cast<int32_t>(records.size());
      const int32_t begin = std::max(at, run.from);
      const int32_t end = std::min(at + count, run.to);
      if (begin < end) writer.BeginFolder(*folder);
      for (auto i = static_cast<size_t>(begin - at); i < static_cast<size_t>(end - at); ++i) {
        PrefetchRecord(records, i);
        writer.WriteExportRecord(*records[i], plan.columns);
        counter.Step();
        if (++written == kSizeSample && expected > written) {
          const size_t size = writer.Text().size();
          writer.Reserve(size / kSizeSample * static_cast<size_t>(expected) + size / 8);
        }
      }
      at += count;
      if (!run.last && at >= run.to) return;
    }
  }
}

// Whether a block writes a "modified by" value that the request's namer names.
bool NamesUsers(const TExportRequest& request, const std::vector<TBlockPlan>& plans,
                const std::vector<TExportBlock>& blocks) {
  if (!request.user_namer) return false;
  for (size_t b = 0; b < plans.size(); ++b) {
    if (!plans[b].writes) continue;
    const TPwdFieldsList* fields = blocks[b].owner->GetFields();
    for (const TzqColumn* column : plans[b].columns) {
      const TPwdField* field = fields != nullptr ? fields->FindById(column->Id) : nullptr;
      if (field != nullptr && field->Kind() == kKindModifiedBy) return true;
    }
  }
  return false;
}

// The threads that pay for an export of `total` records: one, or a few.
unsigned ThreadsFor(const TExportThreads& threading, int32_t total) {
  unsigned threads = threading.threads;
  if (threads == 0) {
    // Asked once: the system reads a file for it.
    static const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min(kExportMaxThreads, cores);
  }
  const int32_t least = std::max<int32_t>(1, threading.run_records);
  return static_cast<unsigned>(std::max<int64_t>(1, std::min<int64_t>(threads, total / least)));
}

// Pieces per thread of a threaded export.
constexpr int32_t kPiecesPerThread = 4;

// The calling thread's counter: reports the records written by every thread, now and then, and
// tells the other threads to stop when a report throws.
class TSharedProgress {
 public:
  TSharedProgress(const TExportProgress& progress, int32_t total)
      : progress_(progress), total_(total) {
    if (progress_) progress_(0, total_);
  }
  // Records written by a thread, on any thread.
  void Add(int32_t records) { done_.fetch_add(records, std::memory_order_relaxed); }
  // On the calling thread: reports the last step passed, if not reported yet.
  void Report() {
    if (!progress_) return;
    const int32_t step =
        done_.load(std::memory_order_relaxed) / kExportProgressStep * kExportProgressStep;
    if (step > reported_) {
      reported_ = step;
      try {
        progress_(step, total_);
      } catch (...) {
        stop_.store(true, std::memory_order_relaxed);
        throw;
      }
    }
  }
  bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
  void Stop() { stop_.store(true, std::memory_order_relaxed); }

 private:
  const TExportProgress& progress_;
  int32_t total_;
  int32_t reported_ = 0;
  std::atomic<int32_t> done_{0};
  std::atomic<bool> stop_{false};
};

// Records a thread counts before it adds them to the shared count and looks whether to stop.
constexpr int32_t kRunBatch = 64;

struct TRunStopped {};

// Counts a thread's records in batches into the shared count. On the calling thread it reports
// the progress of all threads; on another thread it looks whether to stop instead.
class TSharedRunCounter final : public TRunCounter {
 public:
  enum class Role { kCallingThread, kOtherThread };
  TSharedRunCounter(TSharedProgress& shared, Role role) : shared_(shared), role_(role) {}
  void Step() override {
    if (++pending_ < kRunBatch) return;
    shared_.Add(pending_);
    pending_ = 0;
    if (role_ == Role::kCallingThread) {
      shared_.Report();
    } else if (shared_.Stopped()) {
      throw TRunStopped{};
    }
  }
  ~TSharedRunCounter() { shared_.Add(pending_); }

 private:
  TSharedProgress& shared_;
  Role role_;
  int32_t pending_ = 0;
};

class TSingleCounter final : public TRunCounter {
 public:
  TSingleCounter(const TExportProgress& progress, int32_t total) : counter_(progress, total) {}
  void Step() override { counter_.Step(); }

 private:
  TProgressCounter counter_;
};

// A piece of a threaded export: its records, then its text or why it failed.
struct TPiece {
  TRun run;
  WipingString text;
  std::exception_ptr failure;
  // Set, by the thread that built it, once its text or failure is there.
  std::atomic<bool> built{false};
};

// The pieces a thread takes, one after the other, from those of an export.
class TPieces {
 public:
  TPieces(int32_t total, int32_t count) : pieces_(static_cast<size_t>(count)) {
    for (int32_t p = 0; p < count; ++p) {
      pieces_[static_cast<size_t>(p)].run = {static_cast<int32_t>(int64_t{total} * p / count),
                                             static_cast<int32_t>(int64_t{total} * (p + 1) / count),
                                             p + 1 == count};
    }
  }
  // The next piece nobody took yet, or null.
  TPiece* Take() {
    const size_t p = next_.fetch_add(1, std::memory_order_relaxed);
    return p < pieces_.size() ? &pieces_[p] : nullptr;
  }
  size_t Count() const { return pieces_.size(); }
  TPiece& operator[](size_t p) { return pieces_[p]; }

 private:
  // The block is wiped too: a short text lives inside its piece.
  WipingVector<TPiece> pieces_;
  std::atomic<size_t> next_{0};
};

void BuildPiece(const TExportRequest& request, const std::vector<TBlockPlan>& plans, TPiece& piece,
                TExportWriter& writer, TRunCounter& counter) {
  WriteRun(request, plans, piece.run, piece.run.to - piece.run.from, writer, counter);
  piece.text = writer.TakeText();
}

void BuildThreaded(const TExportRequest& request, const std::vector<TBlockPlan>& plans,
                   unsigned threads, int32_t total, const TExportProgress& progress,
                   TExportPieces& out) {
  // What every thread reads lazily is made here, before the threads start: the in-memory key
  // and the format of dates and numbers (the records were laid out as they were collected).
  MakeMemoryKey();
  static_cast<void>(UserFormatSettings());
  TSharedProgress shared(progress, total);
  TPieces pieces(total, std::min<int32_t>(total, static_cast<int32_t>(threads) * kPiecesPerThread));
  // Builds pieces until none is left or the export stops.
  auto work = [&request, &plans, &shared, &pieces] {
    try {
      TExportWriter writer(request.format, request.user_namer);
      writer.ReadLaidOut();
      TSharedRunCounter counter(shared, TSharedRunCounter::Role::kOtherThread);
      while (!shared.Stopped()) {
        TPiece* piece = pieces.Take();
        if (piece == nullptr) return;
        try {
          BuildPiece(request, plans, *piece, writer, counter);
        } catch (const TRunStopped&) {
          return;
        } catch (...) {
          piece->failure = std::current_exception();
        }
        piece->built.store(true, std::memory_order_release);
        piece->built.notify_all();
      }
    } catch (...) {
      // The writer could not be made: this thread took no piece, the others take them all.
    }
  };
  // Stops and waits for the other threads however this returns.
  struct TJoin {
    std::vector<std::thread> threads;
    TSharedProgress& shared;
    ~TJoin() {
      shared.Stop();
      for (std::thread& thread : threads) thread.join();
    }
  } join{{}, shared};
  join.threads.reserve(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      join.threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads there are take all the pieces
    }
  }
  TExportWriter writer(request.format, request.user_namer);
  writer.ReadLaidOut();
  {
    TSharedRunCounter counter(shared, TSharedRunCounter::Role::kCallingThread);
    while (TPiece* piece = pieces.Take()) {
      BuildPiece(request, plans, *piece, writer, counter);
      piece->built.store(true, std::memory_order_relaxed);
    }
  }
  // The pieces the other threads are still building are waited for in order; a failure is
  // raised where it comes in the text.
  out.reserve(pieces.Count());
  for (size_t p = 0; p < pieces.Count(); ++p) {
    TPiece& piece = pieces[p];
    piece.built.wait(false, std::memory_order_acquire);
    if (piece.failure) std::rethrow_exception(piece.failure);
    shared.Report();
    out.push_back(std::move(piece.text));
  }
  // Every record is counted once the other threads are gone.
  for (std::thread& thread : join.threads) thread.join();
  join.threads.clear();
  shared.Report();
}

void BuildByStructure(const TExportRequest& request, const TExportProgress& progress,
                      TExportPieces& out) {
  std::vector<TPwdFolder*> subtree;
  if (request.start != nullptr) CollectFolders(*request.start, subtree);
  std::vector<TBlockPlan> plans(request.blocks.size());
  int32_t total = 0;
  for (size_t b = 0; b < request.blocks.size(); ++b) {
    const TExportBlock& block = request.blocks[b];
    TBlockPlan& plan = plans[b];
    plan.columns = BlockColumns(request, block, plan.own);
    plan.writes = block.owner != nullptr && (request.all_columns || block.columns != nullptr);
    if (!plan.writes) continue;
    const TPwdFieldsList* structure = block.owner->GetFields();
    for (TPwdFolder* folder : subtree) {
      if (folder->GetFields() != structure) continue;
      plan.folders.emplace_back(folder, VisibleRecords(*folder));
      total += static_cast<int32_t>(plan.folders.back().second.size());
    }
  }
  const unsigned threads = ThreadsFor(request.threading, total);
  if (threads > 1 && !NamesUsers(request, plans, request.blocks)) {
    BuildThreaded(request, plans, threads, total, progress, out);
    return;
  }
  TExportWriter writer(request.format, request.user_namer);
  TSingleCounter counter(progress, total);
  WriteRun(request, plans, TRun{0, total, true}, total, writer, counter);
  out.push_back(writer.TakeText());
}

}  // namespace

TExportPieces BuildExportPieces(const TExportRequest& request, const TExportProgress& progress) {
  TExportPieces pieces;
  if (request.layout == TExportLayout::kByRows) {
    BuildByRows(request, progress, pieces);
  } else {
    BuildByStructure(request, progress, pieces);
  }
  return pieces;
}

WipingString BuildExportText(const TExportRequest& request, const TExportProgress& progress) {
  TExportPieces pieces = BuildExportPieces(request, progress);
  if (pieces.size() == 1) return std::move(pieces.front());
  size_t size = 0;
  for (const WipingString& piece : pieces) size += piece.size();
  WipingString text;
  text.reserve(size);
  for (const WipingString& piece : pieces) text += piece;
  return text;
}

void WriteExportPieces(int fd, const std::string& path, const TExportPieces& pieces) {
  const std::vector<std::string_view> views(pieces.begin(), pieces.end());
  WriteAllGathered(fd, views, path);
}

}  // namespace pelorin
