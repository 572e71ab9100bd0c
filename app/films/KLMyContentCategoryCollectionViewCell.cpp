/*
 * Fills a collection cell with the view of a list controller that the cell makes itself, and hands
 * each page's data on to it.
 */
#include "films/KLMyContentCategoryCollectionViewCell.h"

#include "films/KLMyContentRecordingCollectionViewController.h"
#include "platform/ui/CollectionView.h"

namespace lumidor {

namespace ui = platform::ui;

KLMyContentCategoryCollectionViewCell::KLMyContentCategoryCollectionViewCell(ui::Rect frame) : CollectionViewCell(frame) {
  recordingCollectionViewController_ = std::make_shared<KLMyContentRecordingCollectionViewController>();
  auto list = recordingCollectionViewController_->view();
  list->setFrame(contentView()->bounds());
  // A cell may be made with an empty frame, so the list has to grow with the content view.
  list->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  contentView()->addSubview(list);
}

void KLMyContentCategoryCollectionViewCell::setData(const std::optional<platform::base::Dictionary>& data) {
  recordingCollectionViewController_->setData(data);
}

}  // namespace lumidor
