#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pelorin {

// Changes to a file's document (an ini or registry file in memory) that are kept in memory to
// be written together, in one locked update. Each change is a function that changes a document
// and tells whether it did; the list is replayed in order on the content read under the file's
// lock when it is written, so the changes land on the file as it is then and every other
// writer's change is kept.
//
// Reads see View(): the stored document with the changes on top. When the stored document is
// another one than last time (the file changed on disk), the changes are replayed on the new
// one. A view handed out stays as it was; a later change works on a copy.
template <typename Document>
class PendingChanges {
 public:
  using Change = std::function<bool(Document&)>;

  bool Empty() const { return changes_.empty(); }
  size_t Size() const { return changes_.size(); }

  std::shared_ptr<const Document> View(const std::shared_ptr<const Document>& stored) {
    if (changes_.empty()) return stored;
    Refresh(stored);
    return view_;
  }

  // Applies `change` to the view and keeps it. A change that throws is not kept.
  void Add(Change change, const std::shared_ptr<const Document>& stored) {
    Refresh(stored);
    if (view_.use_count() > 1) view_ = std::make_shared<Document>(*view_);
    try {
      change(*view_);
    } catch (...) {
      // The view may be half changed: build it again at the next use.
      view_.reset();
      throw;
    }
    changes_.push_back(std::move(change));
  }

  // Applies every change to `document`, in order; whether any of them changed it.
  bool ApplyTo(Document& document) const {
    bool changed = false;
    for (const Change& change : changes_) changed = change(document) || changed;
    return changed;
  }

  // Hands the changes over and leaves this empty.
  PendingChanges Take() { return std::exchange(*this, PendingChanges()); }

  // Forgets the first `count` changes (they were written, or are given up).
  void DropFirst(size_t count) {
    if (count == 0) return;
    changes_.erase(changes_.begin(), changes_.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min(count, changes_.size())));
    stored_.reset();
    view_.reset();
  }

 private:
  void Refresh(const std::shared_ptr<const Document>& stored) {
    if (view_ && stored == stored_) return;
    auto view = std::make_shared<Document>(*stored);
    ApplyTo(*view);
    view_ = std::move(view);
    stored_ = stored;
  }

  std::vector<Change> changes_;
  // The stored document the view was built on; held so that its address is not reused.
  std::shared_ptr<const Document> stored_;
  std::shared_ptr<Document> view_;
};

}  // namespace pelorin
