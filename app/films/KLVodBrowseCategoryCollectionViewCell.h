#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "films/KLVodBrowseVODItemCollectionViewCell.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"

namespace platform::ui {
class Button;
class CollectionView;
class Label;
}  // namespace platform::ui

namespace lumidor {

class KLProductProtocol;
class KLStoreCategory;
class KLVODBrowseViewController;

// What a grid page asks of the film browse screen.
class KLVodBrowseCategoryCollectionViewCellDelegate {
 public:
  using Products = std::vector<std::shared_ptr<KLProductProtocol>>;
  virtual ~KLVodBrowseCategoryCollectionViewCellDelegate() = default;
  virtual void didSelectProduct(const std::shared_ptr<KLProductProtocol>& product) {}
  virtual void didSelectContent(const platform::base::Any& content) {}
  virtual void didLongPressContent(const platform::base::Any& content) {}
  virtual void didLongPressProduct(const std::shared_ptr<KLProductProtocol>& product) {}
  // The next page of the category, for a grid scrolled to its end; the
  // completion gets the products that page added (none when nothing came).
  virtual void nextPageDataFor(const std::shared_ptr<KLStoreCategory>& category,
                               std::function<void(const Products&)> completion) {}
  // The page's Retry, after a load that failed.
  virtual void retryLoading() {}
};

// One page of the film browse screen: a vertical grid of the current
// category's products, five to a row, a "no content" text when there are
// none, the failure with a Retry when they could not be loaded, and the
// next page asked for when the grid is scrolled to its end.
// Main thread only.
class KLVodBrowseCategoryCollectionViewCell : public platform::ui::CollectionViewCell,
                                             public platform::ui::CollectionViewDataSource,
                                             public platform::ui::CollectionViewDelegateFlowLayout,
                                             public KLVodBrowseVODItemCollectionViewCellDelegate {
 public:
  using Products = KLVodBrowseCategoryCollectionViewCellDelegate::Products;
  static constexpr const char* kReuseIdentifier = "vodContentGridCollectionViewCell";

  explicit KLVodBrowseCategoryCollectionViewCell(platform::ui::Rect frame = {});
  static std::shared_ptr<KLVodBrowseCategoryCollectionViewCell> make(platform::ui::Rect frame = {});

  const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return collectionView_; }
  const std::shared_ptr<platform::ui::Label>& noDataLabel() const { return noDataLabel_; }
  const Products& contentItems() const { return contentItems_; }
  const std::shared_ptr<KLStoreCategory>& currentCategory() const { return currentCategory_; }
  std::shared_ptr<KLVodBrowseCategoryCollectionViewCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLVodBrowseCategoryCollectionViewCellDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

  void setContentItems(const Products& items, const std::shared_ptr<KLStoreCategory>& category);
  // The films could not be loaded: with no products, the page says so (in
  // place of the no-content text) and offers Retry; nothing for a load that
  // did not fail.
  void setLoadFailure(const std::optional<std::string>& text);
  // The films are being asked for: with none held, the page says it is
  // loading (in place of the no-content text).
  void setLoading(bool loading);
  const std::shared_ptr<platform::ui::Button>& retryButton() const { return retryButton_; }
  void resetSelection();
  std::shared_ptr<platform::ui::View> getViewForIndex(long index);
  // The film browse screen whose page collection holds this page.
  std::shared_ptr<KLVODBrowseViewController> parentCollectionViewController() const;
  // A separator on a tablet for every poster but the last of a row of five.
  static bool separatorForRow(long row);
  // Asks for the next page when the grid shows its end.
  void loadMoreIfAtEnd();
  void layoutSubviews() override;

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void didSelectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                const platform::ui::IndexPath& indexPath) override;
  void didDeselectItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                  const platform::ui::IndexPath& indexPath) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  // A drag that stops at the end without a fling loads more too.
  void scrollViewDidEndDragging(platform::ui::ScrollView& scrollView, bool willDecelerate) override;

  void didLongPressProduct(const std::shared_ptr<KLProductProtocol>& product) override;
  void didLongPressContent(const platform::base::Any& content) override;

 private:
  void build();
  void appendItems(const Products& products);

  std::shared_ptr<platform::ui::CollectionView> collectionView_;
  std::shared_ptr<platform::ui::Label> noDataLabel_;
  std::shared_ptr<platform::ui::Button> retryButton_;
  std::optional<std::string> loadFailure_;
  bool loading_ = false;
  std::weak_ptr<KLVodBrowseCategoryCollectionViewCellDelegate> delegate_;
  Products contentItems_;
  std::shared_ptr<KLStoreCategory> currentCategory_;
  bool loadingMore_ = false;
};

}  // namespace lumidor
