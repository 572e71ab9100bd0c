#pragma once
#include <memory>

#include "middleware/records/SearchResultProtocol.h"
#include "platform/ui/CollectionViewCell.h"

namespace lumidor {

class KLContentSearchResultsCollectionViewController;

// One page of the search screen's sideways pages: a cell holding the grid
// of that page's hits (flow layout: vertical, no spacing, insets 20 at the
// top and 10 at the bottom), its view the cell's bounds. Registered under
// "KLContentSearchResultTypeCollectionViewCell".
class KLContentSearchResultTypeCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "KLContentSearchResultTypeCollectionViewCell";

  KLContentSearchResultTypeCollectionViewCell();
  explicit KLContentSearchResultTypeCollectionViewCell(platform::ui::Rect frame);

  const std::shared_ptr<KLContentSearchResultsCollectionViewController>& resultsCollectionViewController() const {
    return resultsCollectionViewController_;
  }
  // Passes the hits (nothing: none) to the grid.
  void setSearchResults(const SearchResultList& searchResults);
  void layoutSubviews() override;

 private:
  void setup();
  std::shared_ptr<KLContentSearchResultsCollectionViewController> resultsCollectionViewController_;
};

}  // namespace lumidor
