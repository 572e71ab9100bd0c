#pragma once
#include <memory>
#include <vector>

#include "middleware/records/SearchResultProtocol.h"
#include "platform/ui/CollectionViewController.h"

namespace lumidor {

// One page of the search screen: a vertical grid of hits, three to a row on
// a tablet and two on a phone. Programmes and video items show in the
// landscape cell, films and content infos in the poster cell (by their
// product). A tap posts event 19 with the programme's id, or with the
// film's content once its content media are fetched (off the main thread),
// or opens a video item's watch address outside the app. Main thread only.
class KLContentSearchResultsCollectionViewController : public platform::ui::CollectionViewController {
 public:
  explicit KLContentSearchResultsCollectionViewController(std::shared_ptr<platform::ui::CollectionViewLayout> layout);

  const SearchResultList& searchResults() const { return searchResults_; }
  // Keeps a copy of the list and reloads the grid.
  void setSearchResults(const SearchResultList& searchResults);

  // Whether a row's cell shows its separator: on a tablet unless (row + s)
  // is a multiple of 3, on a phone when (row + s) is odd, where s is 1 left
  // to right and 0 right to left.
  static bool separatorForRow(long row);

  void viewDidLoad() override;
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;

 private:
  SearchResultList searchResults_;
};

}  // namespace lumidor
