#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/KLEventManager.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "shell/home/KLContentWidgetLayoutViewController.h"
#include "shell/home/KLWidget.h"

namespace platform::components {
class WeakTargetTimer;
}

namespace lumidor {

class DashboardModule;
class KLFavouriteChannelsWidget;
class KLProductProtocol;
class KLUserChannel;

// The home screen: the favourite channels with what is on now and next, the
// most-watched channels and films (films only with the film tab) and three
// promotion banners, on a scrolling widget canvas. It refreshes hourly
// while shown and on the app's events, starts the statistics schedule and
// prunes old programmes when first loaded. Taps open the players and the
// options screens.
//
// Threads: every property is read and written on the main thread; the
// blocking look-ups (favourites on event 1, the next programme of each
// favourite, the widgets' categories, a long-pressed channel's programme)
// run on global queues and land on the main queue, where an answer is
// dropped when a newer request for the same widget was made since. Events
// may come from the push thread: each handler hops to the main queue.
class KLDashboardViewController : public KLContentWidgetLayoutViewController, public KLWidgetDelegate {
 public:
  using Any = platform::base::Any;
  // The widget types of the canvas.
  static constexpr std::uint64_t kFavouritesWidget = 0;
  static constexpr std::uint64_t kTopWatchedChannelsWidget = 1;
  static constexpr std::uint64_t kTopWatchedMoviesWidget = 2;
  static constexpr std::uint64_t kPromotionWidget = 3;
  using ChannelList = std::vector<std::shared_ptr<KLUserChannel>>;
  using ProductList = std::vector<std::shared_ptr<KLProductProtocol>>;
  // Reads the most-watched films: the count, and a completion to run once
  // on the main queue with the films or an error.
  using MostWatchedProductsSource =
      std::function<void(std::uint64_t size, std::function<void(std::optional<ProductList>, platform::ErrorPtr)>)>;

  KLDashboardViewController();
  ~KLDashboardViewController() override;

  static void registerScreen();

  const ChannelList& favouriteChannels() const { return favouriteChannels_; }
  const std::vector<Any>& topWatchedChannels() const { return topWatchedChannels_; }
  long numberOfWidgetsLoaded() const { return numberOfWidgetsLoaded_; }
  const std::shared_ptr<platform::components::WeakTargetTimer>& contentRefreshTimer() const {
    return contentRefreshTimer_;
  }
  long helpItemsAdded() const { return helpItemsAdded_; }
  long maxHelpItems() const { return maxHelpItems_; }
  const ProductList& mostWatchedContent() const { return mostWatchedContent_; }
  const std::shared_ptr<KLFavouriteChannelsWidget>& favouriteChannelsWidget() const { return favouriteChannelsWidget_; }
  const std::shared_ptr<DashboardModule>& dashboardModule() const { return dashboardModule_; }
  // Where the most-watched films come from; none: the store of the shared KOLSdk.
  static void setMostWatchedProductsSource(MostWatchedProductsSource source);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- building and data ----
  void addMainWidgets();
  void loadChannelContent();
  void loadMovieContent();
  void loadPromotionContent();
  void refreshContent();
  void refreshAllContent();
  void refreshDataOnApplicationResume();
  void refreshFavouritesData();
  void refreshFavouritesWidget();
  void refreshTopWatchedChannelsWidgetData();
  void refreshTopWatchedMoviesWidgetData();
  void mostWatchedContentsLoaded(const ProductList& products);
  void didRefreshWidget(const std::shared_ptr<KLWidget>& widget, const Any& withData);
  void failedToLoadWidget(const std::shared_ptr<KLWidget>& widget);
  std::shared_ptr<KLWidget> getWidgetByType(std::uint64_t type) const;
  static std::optional<ChannelList> p_channelsFromAllCategoryOfSize(std::uint64_t size);
  std::uint64_t p_numberOfMostWatchedChannels() const;

  // ---- events ----
  void registerObservers();
  void unregisterObservers();
  void onEventReceived(const Notification& notification);
  void recordingRemovedSwitchToLiveChannel();

  // ---- taps, option actions, help ----
  bool respondsTo(KLWidgetDelegate::Operation) const override { return true; }
  using KLBaseViewController::respondsTo;
  void widgetDidRequestDataUpdate(KLWidget& widget) override;
  void didSelectWidget(KLWidget& widget, const Any& withContentId, const Any& andObject) override;
  void didSelectWidget(KLWidget& widget, const std::shared_ptr<KLProductProtocol>& withProduct, const Any& andObject) override;
  void didLongPressedWidget(KLWidget& widget, const Any& withContentId) override;

  bool respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const override;
  void contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any& categoryId) override;
  void contentOptionActionPlayFromStartWithProgramId(const Any& programId, const Any& channelId) override;
  void contentOptionActionWatchTrailerWithContent(const Any& content) override;
  void contentOptionActionWatchTrailerWithMovieId(const Any& movieId) override;

  void checkAndAddHelp();
  // The cast summary's tap: a channel (type 1) opens the live player on it,
  // anything else is a film whose content is read off the main thread and
  // played; a film that cannot be read is reported, never played empty.
  void showPlayerWithContentId(const Any& contentId, const Any& contentType);
  // The cast reconnect of each appearance: the toolbox over the view, and
  // the last known device asked for again when one is remembered.
  void reconnectCastDevice();

 private:
  std::shared_ptr<KLDashboardViewController> selfDashboard();
  // Runs on the main queue with this screen, if it is still there.
  void onMain(std::function<void(KLDashboardViewController&)> work);
  bool filmTabEnabled() const;

  ChannelList favouriteChannels_;
  std::vector<Any> topWatchedChannels_;
  long numberOfWidgetsLoaded_ = 0;
  std::shared_ptr<platform::components::WeakTargetTimer> contentRefreshTimer_;
  long helpItemsAdded_ = 0;
  long maxHelpItems_ = 3;
  bool helpTipAdded_[3] = {false, false, false};
  ProductList mostWatchedContent_;
  std::shared_ptr<KLFavouriteChannelsWidget> favouriteChannelsWidget_;
  std::shared_ptr<DashboardModule> dashboardModule_;
  // Bumped by each request of a widget's data: an older answer is dropped.
  std::uint64_t favouritesGeneration_ = 0;
  std::uint64_t topWatchedGeneration_ = 0;
  std::uint64_t filmsGeneration_ = 0;
  // Bumped only by a first load of the channel widgets' lists: a refresh
  // while it runs (a second appearance, the app becoming active, the hourly
  // timer) must not drop it, or the widget stays empty until a restart.
  std::uint64_t favouritesLoadGeneration_ = 0;
  std::uint64_t topWatchedLoadGeneration_ = 0;
};

}  // namespace lumidor
