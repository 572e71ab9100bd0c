#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "livetv/ChannelsCollectionViewCell.h"
#include "livetv/ChannelsModule.h"
#include "livetv/ChannelsModuleDelegate.h"
#include "livetv/ScrollViewDirection.h"
#include "platform/ui/CollectionViewController.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace lumidor {

class KLLoadFailureView;

class ChannelsCollectionViewControllerProtocol;

// The body of the channels screen: a horizontally paged collection with one
// page per leaf channel category, each a table of that category's rows. It
// owns the presenter that fetches and keeps the rows, reports taps, long
// presses and swipes to its notification delegate, and moves the visible
// progress bars on the progress tick. Made from the storyboard
// "ChannelsStoryboard" (scene "ChannelsCollectionViewController").
//
// Main thread only; notifications posted on other threads are handled on
// the main queue.
class ChannelsCollectionViewController : public platform::ui::CollectionViewController,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate,
                                         public ChannelsModuleDelegate,
                                         public ChannelsCollectionViewCellActions {
 public:
  static constexpr const char* kStoryboardName = "ChannelsStoryboard";
  static constexpr const char* kSceneIdentifier = "ChannelsCollectionViewController";
  using CategoriesCompletionHandler = ChannelsModule::DataCompletion;

  ChannelsCollectionViewController();
  ~ChannelsCollectionViewController() override;

  // Registers the storyboard that makes this controller.
  static void registerStoryboard();

  double lastContentOffset() const { return lastContentOffset_; }
  ScrollViewDirection lastScrollDirection() const { return lastScrollDirection_; }
  const std::shared_ptr<ChannelsModule>& channelModule() const { return channelModule_; }
  std::shared_ptr<ChannelsCollectionViewControllerProtocol> notificationDelegate() const {
    return notificationDelegate_.lock();
  }
  void setNotificationDelegate(const std::shared_ptr<ChannelsCollectionViewControllerProtocol>& delegate) {
    notificationDelegate_ = delegate;
  }
  // Assigning any list makes this controller the presenter's delegate; the
  // list itself is not kept (the presenter's categories are the pages).
  ChannelCategories categories() const { return {}; }
  void setCategories(const ChannelCategories& categories);

  void reloadData();
  // The progress tick: the visible bars move, ended programmes are refreshed.
  void updateProgress();
  // Reloads the table of the page on screen.
  void reloadCurrentCell();

  void viewDidLoad() override;

  // ---- Collection ----
  long numberOfSectionsInCollectionView(platform::ui::CollectionView& collectionView) override;
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

  // ---- Page tables ----
  long numberOfSectionsInTableView(platform::ui::TableView& tableView) override { return 1; }
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  std::optional<double> heightForHeaderInSection(platform::ui::TableView&, long) override { return 0.0; }
  std::optional<double> heightForFooterInSection(platform::ui::TableView&, long) override { return 0.0; }
  std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView&, long) override;
  std::shared_ptr<platform::ui::View> viewForFooterInSection(platform::ui::TableView&, long) override;
  std::optional<double> estimatedHeightForRowAtIndexPath(platform::ui::TableView&,
                                                         const platform::ui::IndexPath&) override {
    return 80.0;
  }
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

  // ---- Presenter and pages ----
  void reloadCollectionView() override;
  void pageDidLongPress(const ChannelsData& channelsData, long categoryIndex) override;

  // What stands over the pages when one could not be loaded (nothing until then).
  const std::shared_ptr<KLLoadFailureView>& loadFailureView() const { return loadFailureView_; }

 private:
  std::shared_ptr<ChannelsCollectionViewController> self();
  // The page on screen and its index path.
  std::shared_ptr<ChannelsCollectionViewCell> p_visiblePage(std::optional<platform::ui::IndexPath>* indexPath);
  std::shared_ptr<ChannelCategory> p_categoryAt(long index) const;
  void p_pageLoaded(bool success, std::optional<long> categoryIndex, platform::base::ErrorPtr error);
  // Runs the block on the main queue, at once when already there.
  void p_onMain(std::function<void(ChannelsCollectionViewController&)> block);

  double lastContentOffset_ = 0;
  ScrollViewDirection lastScrollDirection_ = ScrollViewDirection::none;
  CategoriesCompletionHandler categoriesCompletionHandler_;
  // Over the pages while a page could not be loaded (made on first need).
  std::shared_ptr<KLLoadFailureView> loadFailureView_;
  std::shared_ptr<ChannelsModule> channelModule_;
  std::weak_ptr<ChannelsCollectionViewControllerProtocol> notificationDelegate_;
};

}  // namespace lumidor
