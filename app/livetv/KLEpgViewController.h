#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "livetv/KLEpgTimelineView.h"
#include "livetv/KLHorizontalEpgContainerViewController.h"
#include "livetv/KLVerticalEpgChannelsCollectionViewController.h"
#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "shell/controls/KLCategorySelectionDropdown.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace platform::foundation {
struct Notification;
}
namespace platform::ui {
class Button;
}

namespace lumidor {

class KLCategoryMenuButton;
class KLLoadFailureView;
class KLUserChannel;

// The TV guide: the programme guide of one channel category for one day,
// in the vertical perspective (pages of three channels with their
// programmes in columns) or the horizontal one (channels down the leading
// edge, time along the top), as the theme's "epg-orientation" chooses.
// Above it a title bar holds the category list, the day selector and the
// perspective switch; arrows page the vertical guide.
//
// Both guides report what the user does only as events, which this screen
// hears: a programme on air tapped plays its channel, any other programme
// tapped or long-pressed opens its options, a channel tapped plays it, the
// footer moves to the next day. Screen state is written on the main queue;
// the blocking look-ups run on a global queue. Guides are made when first
// shown and kept.
class KLEpgViewController : public KLContentWidgetLayoutViewController,
                            public KLEpgTimelineViewDelegate,
                            public KLCategorySelectionDropdownDelegate,
                            public KLVerticalEpgChannelsCollectionViewControllerDelegate,
                            public KLHorizontalEpgContainerViewControllerDelegate {
 public:
  using Date = platform::base::Date;
  using Channels = std::vector<std::shared_ptr<KLUserChannel>>;
  enum Perspective : std::uint64_t { kVertical = 0, kHorizontal = 1 };

  KLEpgViewController();
  ~KLEpgViewController() override;
  static void registerScreen();

  const std::shared_ptr<KLEpgTimelineView>& timelineView() const { return timelineView_; }
  const std::shared_ptr<KLVerticalEpgChannelsCollectionViewController>& verticalEpgCollectionViewController() const {
    return vertical_;
  }
  const std::shared_ptr<KLHorizontalEpgContainerViewController>& horizontalEpgContainerViewController() const {
    return horizontal_;
  }
  const std::shared_ptr<platform::ui::View>& contentView() const { return contentView_; }
  const std::shared_ptr<platform::ui::View>& titleView() const { return titleView_; }
  const std::shared_ptr<KLCategoryMenuButton>& categorySelectionDropdownButton() const { return categoryButton_; }
  const std::shared_ptr<KLCategorySelectionDropdown>& categorySelectionDropdown() const { return dropdown_; }
  const std::shared_ptr<platform::ui::Button>& phoneCategoryButton() const { return phoneCategoryButton_; }
  const std::shared_ptr<platform::ui::Button>& perspectiveSwitchButton() const { return perspectiveSwitchButton_; }
  const std::shared_ptr<platform::ui::Button>& leftButton() const { return leftButton_; }
  const std::shared_ptr<platform::ui::Button>& rightButton() const { return rightButton_; }
  const std::shared_ptr<const Date>& currentDate() const { return currentDate_; }
  bool onInit() const { return onInit_; }
  const platform::base::Any& currentChannelId() const { return currentChannelId_; }
  const platform::base::Any& currentChannelCategoryId() const { return currentChannelCategoryId_; }
  std::uint64_t currentEpgPerspective() const { return currentEpgPerspective_; }
  bool perspectiveButtonHidden() const { return perspectiveButtonHidden_; }
  // The title bar's height: 50 on a tablet, 40 on a phone.
  static double titleBarHeight();
  // The perspective and whether the switch is hidden, for a theme's value.
  static std::pair<std::uint64_t, bool> perspectiveForOrientation(std::int64_t epgOrientation);
  // The category list's width for the widest upper-cased name.
  static double listWidthForWidestName(double widest);

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void loadChannelListForCategoryId(const platform::base::Any& categoryId);
  void switchEpgPerspective();
  void toggleCategoriesSelectionView();
  void hideCategoryDropdownList();
  void onLeftButtonTouchEvent();
  void onRightButtonTouchEvent();
  void reloadCurrentCategoryData();
  void reloadEpg();
  void checkAndAddHelp();

  // Events.
  void didRetrieveNextDayEventFromFooterView();
  void didSelectChannelHeaderNotification(const platform::foundation::Notification& notification);
  void didSelectProgramCellNotification(const platform::foundation::Notification& notification);
  void didLongPressedProgramCellNotification(const platform::foundation::Notification& notification);
  void didBeingScrollingNotification(const platform::foundation::Notification& notification);
  void onEventReceived(const platform::foundation::Notification& notification);

  // Delegates.
  void didChangeTimelineToDate(Date date) override;
  void didSelectCategoryFromDropdown(const KLDropdownEntry& entry) override;
  void didLoadProgramsData() override;
  // Said over the guide with a Retry, in place of an empty day.
  void didFailToLoadProgramsData(const platform::base::ErrorPtr& error) override;
  const std::shared_ptr<KLLoadFailureView>& loadFailureView() const { return loadFailureView_; }
  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  void contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) override;
  void contentOptionActionParentalLocked() override;
  void contentOptionActionParentalUnLocked() override;

 private:
  std::shared_ptr<KLEpgViewController> selfEpg();
  void p_setupPerspectives();
  void registerObservers();
  void unregisterObservers();
  void firstLoad();
  void buildCurrentGuide();
  void initVerticalEpgCollectionViewController();
  void initHorizontalEpgContainerViewController();
  void initCategorySelectionDropdownWithWidth(double width);
  void initTimelineScrollView();
  void initPerspectiveSwitchButton();
  void setPerspectiveSwitchButtonImage();
  void initNavigationButtons();
  void p_manageLeftRightButtons();
  void setCategoryTitle(const std::string& title);
  void giveGuidesChannels(const Channels& channels, const Any& categoryId, bool allGuides);
  void setDay(Date date);

  std::shared_ptr<KLEpgTimelineView> timelineView_;
  std::shared_ptr<KLVerticalEpgChannelsCollectionViewController> vertical_;
  std::shared_ptr<KLHorizontalEpgContainerViewController> horizontal_;
  std::shared_ptr<platform::ui::View> contentView_, titleView_;
  std::shared_ptr<KLCategoryMenuButton> categoryButton_;
  std::shared_ptr<KLCategorySelectionDropdown> dropdown_;
  std::shared_ptr<platform::ui::Button> phoneCategoryButton_, perspectiveSwitchButton_, leftButton_, rightButton_;
  std::shared_ptr<const Date> currentDate_;
  bool onInit_ = true;
  Any currentChannelId_, currentChannelCategoryId_;
  std::uint64_t currentEpgPerspective_ = kVertical;
  bool perspectiveButtonHidden_ = false;
  long helpItemsAdded_ = 0;
  static constexpr long kMaxHelpItems = 3;
  std::uint64_t categoryLoadGeneration_ = 0;
  std::shared_ptr<KLLoadFailureView> loadFailureView_;
};

}  // namespace lumidor
