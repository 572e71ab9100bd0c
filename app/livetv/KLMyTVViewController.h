#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "livetv/KLMyTVCategoryCollectionViewCell.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegateFlowLayout.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace platform::foundation {
struct Notification;
}
namespace platform::ui {
class CollectionView;
class ScrollView;
}  // namespace platform::ui

namespace lumidor {

class KLCategoryMenuButton;
class KLProgram;
class KLUserChannel;
class KLUserChannelCategory;

// What's On: a bar of tab titles over a horizontally paged collection, the
// recommended tab (today's recommendations on playable channels, when the
// profile wants them) and one tab per leaf channel category. A tap on a
// programme on air or a channel plays it live; any other programme, and a
// long press, opens its options. Pages are built off the main thread and
// installed on the main queue. Main thread only.
class KLMyTVViewController : public KLContentWidgetLayoutViewController,
                             public KLMyTVCategoryCollectionViewCellDelegate,
                             public platform::ui::CollectionViewDataSource,
                             public platform::ui::CollectionViewDelegateFlowLayout {
 public:
  static constexpr const char* kNibName = "KLMyTVViewController";
  using Programs = std::vector<std::shared_ptr<KLProgram>>;
  using ChannelsDict = KLMyTVCategoryCollectionViewCell::ChannelsDict;
  // A page: the recommended programmes, or a channel category.
  struct Page {
    std::optional<Programs> programs;
    std::shared_ptr<KLUserChannelCategory> category;
  };
  using Pages = std::vector<Page>;

  KLMyTVViewController();
  explicit KLMyTVViewController(std::optional<std::string> nibName);
  ~KLMyTVViewController() override;
  static void registerScreen();

  bool onInit() const { return onInit_; }
  bool isSwippingPages() const { return isSwippingPages_; }
  void setIsSwippingPages(bool swiping) { isSwippingPages_ = swiping; }
  bool shouldReloadCollectionView() const { return shouldReloadCollectionView_; }
  const std::shared_ptr<platform::ui::CollectionView>& categoriesCollectionView() const {
    return categoriesCollectionView_;
  }
  const std::shared_ptr<platform::ui::ScrollView>& categoriesTitleScrollView() const {
    return categoriesTitleScrollView_;
  }
  const ChannelsDict& channelsData() const { return channelsData_; }
  const Pages& allProgramsData() const { return allProgramsData_; }
  const std::vector<std::string>& allProgramsCategoriesData() const { return allProgramsCategoriesData_; }
  long currentPageIndex() const { return currentPageIndex_; }
  void setCurrentPageIndex(long index) { currentPageIndex_ = index; }
  long topBarHeight() const { return topBarHeight_; }
  long helpItemsAdded() const { return helpItemsAdded_; }
  long maxHelpItems() const { return maxHelpItems_; }
  const std::shared_ptr<KLUserChannelCategory>& currentChannelCategory() const { return currentChannelCategory_; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  void registerObservers();
  void unregisterObservers();
  void reloadServerData();
  void loadServerDataSilent(bool silent);
  void reloadCollectionView();
  // A parental lock change: reload now and again on the next appearance.
  void setShouldReloadCollectionView();
  void updateCategoriesTitleList();
  void updateSelectedButtonAnimated(bool animated);
  void didSelectCategoryButton(KLCategoryMenuButton& button);
  void reloadSelectedCategoryContent();
  void setCurrentCategoryAndChannelId(const Any& channelId);
  void checkAndAddHelp();
  // The page a pager's offset rests nearest to (an index into the pages,
  // whose order right to left is already reversed).
  static long pageIndexForOffset(double offsetX, double pageWidth);

  // ---- Page collection ----
  long numberOfItemsInSection(platform::ui::CollectionView& collectionView, long section) override;
  std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(
      platform::ui::CollectionView& collectionView, const platform::ui::IndexPath& indexPath) override;
  std::optional<platform::ui::Size> sizeForItemAtIndexPath(platform::ui::CollectionView& collectionView,
                                                           platform::ui::CollectionViewLayout& layout,
                                                           const platform::ui::IndexPath& indexPath) override;
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
  void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(platform::ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ui::ScrollView& scrollView) override;

  // ---- Items and options ----
  void didSelectCollectionViewCellWithData(const KLMyTVItem& data) override;
  void didLongPressedProgramCellNotification(const platform::foundation::Notification& notification);
  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  void contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) override;

 private:
  std::shared_ptr<KLMyTVViewController> selfMyTV();
  std::shared_ptr<KLContentOptionsViewControllerDelegate> selfAsActionDelegate();
  // Runs the block on the main queue, at once when already there.
  void p_onMain(std::function<void(KLMyTVViewController&)> block);
  // The two tips, anchored on the title bar (only with more than two titles).
  void addHelpItems();

  bool onInit_ = true;
  bool isSwippingPages_ = false;
  bool shouldReloadCollectionView_ = false;
  std::shared_ptr<platform::ui::CollectionView> categoriesCollectionView_;
  std::shared_ptr<platform::ui::ScrollView> categoriesTitleScrollView_;
  ChannelsDict channelsData_;
  Pages allProgramsData_;
  std::vector<std::string> allProgramsCategoriesData_;
  long currentPageIndex_ = 0;
  long topBarHeight_ = 30;
  long helpItemsAdded_ = 0;
  long maxHelpItems_ = 2;
  std::shared_ptr<KLUserChannelCategory> currentChannelCategory_;
};

}  // namespace lumidor
