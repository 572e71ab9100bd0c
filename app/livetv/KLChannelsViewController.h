/*
 * Ties the title bar, the collection and the progress timer of the live TV screen into one
 * controller, which receives the callbacks of the collection, the options screen and the parental
 * unlock. Views and the child controller are held strongly, while the action delegate and the
 * timer are held weakly and looked up on each use. The bar exists from viewDidLoad on, the
 * collection only after the categories have arrived.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "livetv/ChannelsCollectionViewControllerProtocol.h"
#include "pipeline/ChannelsStore.h"
#include "settings/KLParentalControlViewControllerDelegate.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"

namespace platform::dispatch {
class Timer;
}
namespace platform::ui {
class ScrollView;
}

namespace lumidor {

class ChannelsCollectionViewController;
class KLCategoryMenuButton;

// The channels main screen: a bar of category titles over the channel
// collection, one page of channel rows per leaf category. Titles and pages
// move together; the progress tick (event 24) is posted on appearance and
// every 60 s while the screen is shown; a tap on a channel plays it live,
// a long press opens the options of the programme on air. Main thread only.
class KLChannelsViewController : public KLContentWidgetLayoutViewController,
                                 public ChannelsCollectionViewControllerProtocol,
                                 public KLParentalControlViewControllerDelegate {
 public:
  // Passed to the base class when the screen is registered.
  static constexpr const char* kNibName = "KLChannelsViewController";

  KLChannelsViewController();
  explicit KLChannelsViewController(std::optional<std::string> nibName);
  ~KLChannelsViewController() override;
  static void registerScreen();

  std::uint64_t sections() const { return sections_; }
  // Null when none was set or when the delegate has since been destroyed, so callers check the
  // result.
  std::shared_ptr<KLContentOptionsViewControllerDelegate> actionDelegate() const { return actionDelegate_.lock(); }
  void setActionDelegate(const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) {
    actionDelegate_ = delegate;
  }
  // Null until the fetch has succeeded and the storyboard scene was created.
  const std::shared_ptr<ChannelsCollectionViewController>& channelsCollectionViewController() const {
    return channelsCollectionViewController_;
  }
  const std::shared_ptr<platform::ui::ScrollView>& categoriesTitleScrollView() const {
    return categoriesTitleScrollView_;
  }
  // The bar's height in points; the collection's frame is worked out from it too.
  long topBarHeight() const { return topBarHeight_; }
  const ChannelCategories& categories() const { return categories_; }
  // Null while the screen is not shown.
  std::shared_ptr<platform::dispatch::Timer> progressTimer() const { return progressTimer_.lock(); }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Posts event 24.
  void updateProgramsProgress();

  // ---- From the collection ----
  void didSwipeToPageIndex(long pageIndex) override;
  void didSelectChannel(const std::shared_ptr<KLChannelProtocol>& channel, const std::shared_ptr<KLProgram>& program,
                        const std::shared_ptr<ChannelCategory>& inCategory) override;
  // The programme may be null when the guide has nothing for the channel; then no options are
  // opened.
  void didLongPressChannel(const std::shared_ptr<KLChannelProtocol>& channel, const std::shared_ptr<KLProgram>& program,
                           const std::shared_ptr<ChannelCategory>& inCategory) override;

  // ---- From the options screen ----
  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  void contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) override;

  // ---- Parental unlock ----
  using KLBaseViewController::respondsTo;
  // The using line above keeps the base overloads visible, which this declaration would otherwise
  // hide.
  bool respondsTo(KLParentalControlViewControllerDelegate::Operation operation) const override;
  void parentalControlDidUnlock() override;

  // Needs viewDidLoad to have run, and adds a new collection view on each successful call.
  void setupCollectionViewWithCategories(const ChannelCategories& categories);

 private:
  void p_categoriesArrived(const std::optional<ChannelCategories>& categories);
  void p_showCategoriesNavigation(platform::ui::ScrollView& scrollView, const ChannelCategories& categories);
  void p_didSelectCategoryButton(KLCategoryMenuButton& button);
  void p_resetCategoriesViewSelection();
  void p_updateSelectedButtonAnimated(bool animated, long index);

  std::uint64_t sections_ = 0;
  // Weak, so this screen does not keep its delegate alive.
  std::weak_ptr<KLContentOptionsViewControllerDelegate> actionDelegate_;
  std::shared_ptr<ChannelsCollectionViewController> channelsCollectionViewController_;
  std::shared_ptr<platform::ui::ScrollView> categoriesTitleScrollView_;
  // Both constructors end in the one that replaces this default by the device's height.
  long topBarHeight_ = 30;
  ChannelCategories categories_;
  // Not an owner: letting go of this pointer does not end the timer, so it is invalidated first.
  std::weak_ptr<platform::dispatch::Timer> progressTimer_;
};

}  // namespace lumidor
