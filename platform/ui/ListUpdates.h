#pragma once
#include <optional>
#include <set>

#include "platform/ui/IndexPath.h"

namespace platform::ui {

// One batch of list changes (tables and collections), in the platform's
// index spaces: deletions and reloads name positions before the batch,
// insertions positions after it. Used to carry visible cells and the
// selection across an update.
struct ListUpdates {
  std::set<long> deletedSections;
  std::set<long> insertedSections;
  std::set<long> reloadedSections;
  std::set<IndexPath> deletedItems;
  std::set<IndexPath> insertedItems;
  std::set<IndexPath> reloadedItems;

  bool empty() const {
    return deletedSections.empty() && insertedSections.empty() && reloadedSections.empty() && deletedItems.empty() &&
           insertedItems.empty() && reloadedItems.empty();
  }
  void clear() { *this = ListUpdates(); }

  // Where a section before the batch is after it; nullopt when deleted.
  std::optional<long> mapSection(long section) const;
  // Where an item before the batch is after it; nullopt when deleted or
  // reloaded (a reloaded row is a new row: asked again, not selected).
  std::optional<IndexPath> mapItem(const IndexPath& indexPath) const;
};

}  // namespace platform::ui
