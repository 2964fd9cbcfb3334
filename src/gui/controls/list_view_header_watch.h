#pragma once

#include <functional>
#include <memory>

#include "gui/controls/control.h"

namespace pelorin::gui {

class ListView;

// Watches the header of a report-style list: reports the end of each change the user made to
// the columns (a divider dragged, a divider double-clicked for the automatic width, a column
// dragged to another place), and shows the sort arrow on a column. Changes made by code are not
// reported. Owned by the list.
class ListViewHeaderWatch : public Component {
 public:
  ListViewHeaderWatch(ListView& list, std::function<void()> on_user_change);
  ~ListViewHeaderWatch() override;
  ListViewHeaderWatch(const ListViewHeaderWatch&) = delete;
  ListViewHeaderWatch& operator=(const ListViewHeaderWatch&) = delete;

  // The arrow on the column at that view position ("up" ascending, "down" descending); -1
  // shows none.
  void SetSortArrow(int column, bool descending);

  class Impl;

 private:
  ListView* list_;  // the owner
  std::unique_ptr<Impl> impl_;
};

// A watch owned by the list.
ListViewHeaderWatch* WatchListViewHeader(ListView& list, std::function<void()> on_user_change);

}  // namespace pelorin::gui
