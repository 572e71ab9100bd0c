#include "platform/ui/ListUpdates.h"

namespace platform::ui {

namespace {

// Old index → new index, given deletions in the old space and insertions in
// the new one: drop the deleted ones before, then make room for each insert
// at or before the position.
long shift(long index, const std::set<long>& deleted, const std::set<long>& inserted) {
  long j = index;
  for (long d : deleted) {
    if (d < index) --j;
  }
  for (long i : inserted) {
    if (i <= j) ++j;
  }
  return j;
}

}  // namespace

std::optional<long> ListUpdates::mapSection(long section) const {
  if (deletedSections.count(section)) return std::nullopt;
  return shift(section, deletedSections, insertedSections);
}

std::optional<IndexPath> ListUpdates::mapItem(const IndexPath& indexPath) const {
  if (reloadedSections.count(indexPath.section()) || deletedItems.count(indexPath) || reloadedItems.count(indexPath)) {
    return std::nullopt;
  }
  auto section = mapSection(indexPath.section());
  if (!section) return std::nullopt;
  std::set<long> deleted, inserted;
  for (const auto& p : deletedItems) {
    if (p.section() == indexPath.section()) deleted.insert(p.item());
  }
  for (const auto& p : insertedItems) {
    if (p.section() == *section) inserted.insert(p.item());
  }
  return IndexPath::indexPathForItem(shift(indexPath.item(), deleted, inserted), *section);
}

}  // namespace platform::ui
