#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/ui/CollectionViewController.h"

namespace lumidor {

class KLRecording;
class KLSeriesRecordings;

class KLMyContentCategoryCollectionViewControllerDelegate {
 public:
  virtual ~KLMyContentCategoryCollectionViewControllerDelegate() = default;
  virtual void myContentCollectionViewControllerDidLoadRecordingsData() {}
  virtual void myContentCollectionViewControllerDidScrollToPage(long page) {}
};

// My Content's pages, one per category, swiped horizontally. Every page is
// built on a worker (the recording, reminder and bookmark look-ups block)
// and by the products interface; the pages are stored and shown on the
// main queue only, once every part has answered. Main thread only.
class KLMyContentCategoryCollectionViewController : public platform::ui::CollectionViewController {
 public:
  using SeriesList = std::vector<std::shared_ptr<KLSeriesRecordings>>;
  using Page = platform::base::Dictionary;

  KLMyContentCategoryCollectionViewController();
  ~KLMyContentCategoryCollectionViewController() override;

  std::shared_ptr<KLMyContentCategoryCollectionViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KLMyContentCategoryCollectionViewControllerDelegate> delegate) {
    delegate_ = std::move(delegate);
  }
  const std::map<long, Page>& contentData() const { return contentData_; }
  long currentPageIndex() const { return currentPageIndex_; }
  bool isSwippingPages() const { return isSwippingPages_; }

  void viewDidLoad() override;
  // Rebuilds every page for the category titles (in the screen's order)
  // and the series recordings, then shows them and tells the delegate.
  void setCategoriesList(const std::vector<std::string>& categories, const SeriesList& allSeriesData);
  // The series page shows only these episodes.
  void setSerieData(const std::vector<std::shared_ptr<KLRecording>>& episodes);
  platform::base::Array getItemsForCurrentCategory() const;

  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView& scrollView) override;

  static Page makePage(const std::string& category, std::uint64_t type, const platform::base::Array& data);

 private:
  void didLoad(std::uint64_t generation, std::size_t pageCount);

  std::weak_ptr<KLMyContentCategoryCollectionViewControllerDelegate> delegate_;
  std::map<long, Page> contentData_;
  std::size_t pageCount_ = 0;
  long currentPageIndex_ = -1;
  bool isSwippingPages_ = false;
  // A newer build of the pages makes the answers of an older one stale.
  std::uint64_t generation_ = 0;
};

}  // namespace lumidor
