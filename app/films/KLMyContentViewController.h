#pragma once
#include <memory>
#include <string>
#include <vector>

#include "films/KLMyContentCategoryCollectionViewController.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "shell/controls/KLCategorySelectionDropdown.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace platform::ui {
class ScrollView;
}

namespace lumidor {

class KLCategoryMenuButton;
class KLRecordingQuotaView;
class KLSeriesRecordings;

// My Content: a bar of category buttons (the series with their drop-down,
// recent films, recorded, scheduled, reminders, films), the recording
// quota at its trailing end, and the category pages beneath. The series
// request runs on a worker; the bar, quota, drop-down and pages change on
// the main queue only. A tap or long press opens the item's options.
class KLMyContentViewController : public KLContentWidgetLayoutViewController,
                                  public KLMyContentCategoryCollectionViewControllerDelegate,
                                  public KLCategorySelectionDropdownDelegate,
                                  public platform::ui::ScrollViewDelegate {
 public:
  using SeriesList = KLMyContentCategoryCollectionViewController::SeriesList;

  KLMyContentViewController();
  ~KLMyContentViewController() override;
  static void registerScreen();

  const std::shared_ptr<KLMyContentCategoryCollectionViewController>& categoriesCollectionViewController() const {
    return categoriesCollectionViewController_;
  }
  const std::shared_ptr<platform::ui::ScrollView>& categoriesScrollView() const { return categoriesScrollView_; }
  const std::shared_ptr<KLRecordingQuotaView>& recordingQuotaView() const { return recordingQuotaView_; }
  const std::shared_ptr<KLCategorySelectionDropdown>& categorySelectionDropdown() const { return categorySelectionDropdown_; }
  const std::vector<std::string>& categories() const { return categories_; }
  const SeriesList& seriesRecordings() const { return seriesRecordings_; }
  long selectedCategoryIndex() const { return selectedCategoryIndex_; }
  const std::string& selectedSeriesId() const { return selectedSeriesId_; }
  bool onInit() const { return onInit_; }
  bool shouldUpdateData() const { return shouldUpdateData_; }
  std::vector<std::shared_ptr<KLCategoryMenuButton>> menuButtons() const;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // A resized window: the bar and the quota take their places for the new
  // width, and a tablet's tabs are sized again to fit the bar.
  void viewWillTransitionToSize(platform::ui::Size size, platform::ui::TransitionCoordinator& coordinator) override;

  void loadServerDataOnInit(bool onInit);
  void reloadServerData();
  void loadCategories();
  // The bar beside the quota view as it now is (a wider quota text widens
  // it), the quota's resting place noted, and the tabs laid out again.
  void layoutBarBesideQuota();
  void updateSelectedButton();
  void didSelectCategoryButton(KLCategoryMenuButton& button);
  void toggleCategoriesSelectionView(KLCategoryMenuButton& button);
  void closeDropdown();
  // The drop-down button's title, its indicator closed.
  void setDropdownButtonTitle(const std::string& title);

  void showRecordingOptionsViewForRecordingId(const Any& recordingId);
  void showMovieOptionsViewForMovieId(const Any& movieId);
  void showProductOptionsView(const Any& product);
  void showContentOptionsViewForContent(const Any& content);

  // KLMyContentCategoryCollectionViewControllerDelegate
  void myContentCollectionViewControllerDidLoadRecordingsData() override;
  void myContentCollectionViewControllerDidScrollToPage(long page) override;
  // KLCategorySelectionDropdownDelegate
  void didSelectCategoryFromDropdown(const KLDropdownEntry& entry) override;
  // The bar's scrolling moves the quota view aside.
  void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;

  // Content-option actions answered here besides the base screen's.
  bool respondsToAction(Action action) const override;
  void contentOptionActionWatchWithRecordingUid(const Any& recordingUid) override;
  void contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override;

 private:
  void didPressCell(const platform::base::Dictionary& userInfo, const Any& object);
  void cacheCurrentItems();
  double barButtonDropdownWidth() const;
  std::shared_ptr<KLMyContentViewController> self();

  std::shared_ptr<KLMyContentCategoryCollectionViewController> categoriesCollectionViewController_;
  std::shared_ptr<platform::ui::ScrollView> categoriesScrollView_;
  std::shared_ptr<KLRecordingQuotaView> recordingQuotaView_;
  double recordingQuotaViewDefaultOffset_ = 0;
  std::shared_ptr<KLCategorySelectionDropdown> categorySelectionDropdown_;
  bool onInit_ = true;
  bool shouldUpdateData_ = false;
  long selectedCategoryIndex_ = 1;
  // The series chosen in the drop-down, by uid; at first the entry of all series.
  std::string selectedSeriesId_ = "allSeriesRecordings";
  long lastSelectedCategoryIdx_ = 1;
  std::vector<std::string> categories_;
  SeriesList seriesRecordings_;
  long buttonWidth_ = 100;
};

}  // namespace lumidor
