// Copying and moving items with their subtrees (TPwdItem::CopyOrMove).
#include "database/transfer/item_copy.h"

#include <stdexcept>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/guid_routines.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_item.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"

namespace pelorin {

bool IsInSubtreeOf(const TPwdFolder& target, const TPwdItem& item) {
  if (!item.IsFolder()) return false;
  for (const TPwdFolder* folder = &target; folder != nullptr; folder = folder->GetParent()) {
    if (folder == &item) return true;
  }
  return false;
}

namespace {

struct TCopyJob {
  TPwdFolder& topTarget;
  TGuid transaction;
  bool move;
};

// A copied top-level folder keeps its columns: it gets its own list equal to the source's
// effective one when it would otherwise see a list of another layout, and drops a copied own
// list that equals what it would inherit.
void KeepColumns(TPwdFolder& copy, const TPwdFolder& source) {
  TPwdFieldsList* had = source.GetFields();
  if (!copy.HasOwnFields()) {
    TPwdFieldsList* sees = copy.GetFields();
    if (had != nullptr && sees != had && (sees == nullptr || !sees->SameLayout(*had))) {
      copy.CreateOwnFields(0);
      copy.OwnFields()->Assign(*had);
    }
  } else {
    copy.DropOwnFieldsIfSame();
  }
}

TPwdItem* CopyStep(TCopyJob& job, TPwdItem& item, TPwdFolder& target, bool topLevel) {
  if (job.move) {
    item.CheckRight("D");
    if (!item.IsFolder()) static_cast<TPwdPassword&>(item).CheckAttachmentsMayLeave();
  }
  job.topTarget.CheckRight("I");

  TPwdItem* copy = target.GetItems()->AddNew(item.ItemType(), false, nullptr);
  try {
    copy->SetTransactionGuid(job.transaction);
    copy->Assign(item);
    copy->Post();
  } catch (...) {
    // The refused new item goes again without trace; what was copied before stays.
    if (copy->State() == isInserting) copy->Cancel();
    throw;
  }

  if (item.IsFolder()) {
    auto& sourceFolder = static_cast<TPwdFolder&>(item);
    auto& copyFolder = static_cast<TPwdFolder&>(*copy);
    if (topLevel) KeepColumns(copyFolder, sourceFolder);
    TPwdItemsList* children = sourceFolder.GetItems();
    if (job.move) {
      // Each moved child is freed by its step.
      while (children->Count() > 0) {
        const int32_t before = children->Count();
        CopyStep(job, *children->GetItem(0), copyFolder, false);
        if (children->Count() >= before) {
          throw std::logic_error("CopyOrMove: a moved child was not removed");
        }
      }
    } else {
      for (int32_t i = 0; i < children->Count(); ++i) {
        CopyStep(job, *children->GetItem(i), copyFolder, false);
      }
    }
  }

  if (job.move) {
    item.SetTransactionGuid(job.transaction);
    item.Destroy();
  }
  return copy;
}

}  // namespace

TPwdItem* TPwdItem::CopyOrMove(TPwdFolder& folder, bool move) {
  // A folder copied into its own subtree would copy its copies without end; moving the root of
  // a database (it has no owner) cannot delete the source.
  if (IsInSubtreeOf(folder, *this)) throw Exception(kCopyIntoOwnSubtree);
  if (move && Owner() == nullptr) throw Exception(kMoveDatabaseRoot);
  TCopyJob job{folder, TGuid{}, move};
  CreateGuidOrRaise(job.transaction);
  return CopyStep(job, *this, folder, true);
}

}  // namespace pelorin
