#include "reports/export/export_text.h"

#include <memory>
#include <utility>

#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/columns/column_model.h"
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
// share its answer, asked once.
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
      records.push_back(static_cast<TPwdPassword*>(item));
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

std::string BuildByRows(const TExportRequest& request, const TExportProgress& progress) {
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
  return writer.TakeText();
}

std::string BuildByStructure(const TExportRequest& request, const TExportProgress& progress) {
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
  TExportWriter writer(request.format, request.user_namer);
  TProgressCounter counter(progress, total);
  int32_t written = 0;
  bool first_block = true;
  for (const TBlockPlan& plan : plans) {
    if (!plan.writes) continue;
    if (!first_block) writer.EmptyLine();
    first_block = false;
    if (request.column_titles) writer.WriteTitles(plan.columns);
    for (const auto& [folder, records] : plan.folders) {
      if (request.folder_names && !folder->GetPath().empty()) {
        writer.EmptyLine();
        writer.WriteFolderLine(*folder);
      }
      writer.BeginFolder(*folder);
      for (size_t i = 0; i < records.size(); ++i) {
        PrefetchRecord(records, i);
        writer.WriteExportRecord(*records[i], plan.columns);
        counter.Step();
        // The text grows in one buffer: sized once from the first records, so that it is not
        // copied again and again as it grows.
        if (++written == kSizeSample && total > written) {
          const size_t size = writer.Text().size();
          writer.Reserve(size / kSizeSample * static_cast<size_t>(total) + size / 8);
        }
      }
    }
  }
  return writer.TakeText();
}

}  // namespace

std::string BuildExportText(const TExportRequest& request, const TExportProgress& progress) {
  return request.layout == TExportLayout::kByRows ? BuildByRows(request, progress)
                                                  : BuildByStructure(request, progress);
}

}  // namespace pelorin
