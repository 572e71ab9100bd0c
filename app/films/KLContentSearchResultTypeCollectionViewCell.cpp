/*
 * Wraps a results controller in a cell, so that a page of hits can sit inside another collection
 * view. Both constructors run setup, which creates the controller that layoutSubviews and
 * setSearchResults then use without a null check.
 */
#include "films/KLContentSearchResultTypeCollectionViewCell.h"

#include "core/Util.h"
#include "films/KLContentSearchResultsCollectionViewController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"

namespace lumidor {

namespace ui = platform::ui;

KLContentSearchResultTypeCollectionViewCell::KLContentSearchResultTypeCollectionViewCell() { setup(); }

KLContentSearchResultTypeCollectionViewCell::KLContentSearchResultTypeCollectionViewCell(ui::Rect frame)
    : ui::CollectionViewCell(frame) {
  setup();
}

void KLContentSearchResultTypeCollectionViewCell::setup() {
  auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
  layout->setScrollDirection(ui::CollectionViewScrollDirection::vertical);
  layout->setMinimumLineSpacing(0);
  layout->setMinimumInteritemSpacing(0);
  layout->setSectionInset({20, 0, 10, 0});
  // The cell has to hold the controller itself, since the content view is given just its view.
  resultsCollectionViewController_ = std::make_shared<KLContentSearchResultsCollectionViewController>(layout);
  auto list = resultsCollectionViewController_->view();
  list->setFrame(bounds());
  contentView()->addSubview(list);
}

void KLContentSearchResultTypeCollectionViewCell::layoutSubviews() {
  ui::CollectionViewCell::layoutSubviews();
  // The list fills the page; tall-screen phones keep clear of the rounded corners.
  ui::Rect frame = contentView()->bounds();
  // Moving x by 22 and taking 44 off the width leaves 22 free on both sides: a page 812 wide gets
  // a list 768 wide at x = 22.
  if (Util::isPhoneX()) {
    frame.origin.x += 22;
    frame.size.width -= 44;
  }
  resultsCollectionViewController_->view()->setFrame(frame);
}

// Replaces the whole list, so a reused page does not keep hits from its previous use.
void KLContentSearchResultTypeCollectionViewCell::setSearchResults(const SearchResultList& searchResults) {
  resultsCollectionViewController_->setSearchResults(searchResults);
}

}  // namespace lumidor
