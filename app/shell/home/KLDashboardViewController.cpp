/*
 * Runs a home screen of widgets for favourite channels, most watched channels, most watched films
 * and promotions. The first appearance sends the channel requests, builds the widgets and then
 * asks for films and promotions; later appearances, a repeating timer, application resumes and
 * posted events fetch data for the widgets already there. Blocking look-ups run on worker queues
 * that hold the screen weakly, and their results return to the main queue. Generation counters
 * tell a late channel or film answer from the current one, and those widgets are found again by
 * type when the data is in. viewDidLoad must come first, since it makes the module the promotions
 * are asked from.
 */
#include "shell/KLShellText.h"
#include "shell/home/KLDashboardViewController.h"

#include <algorithm>
#include <mutex>

#include "casting/FlingToolbox.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "store/KOLSdk.h"
#include "channeldata/SQLiteStore.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "channeldata/KLStatisticsManager.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLFavouriteChannel.h"
#include "middleware/records/KLProduct.h"
#include "model/KLProductProtocol.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Promotion.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextMetrics.h"
#include "shell/home/DashboardModule.h"
#include "store/KOLStore.h"
#include "shell/home/KLFavouriteChannelsWidget.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpSettings.h"
#include "shell/home/KLPromotionWidget.h"
#include "shell/home/KLTopWatchedWidgets.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
namespace components = platform::components;
using platform::base::format;
using platform::base::SystemLog::write;
using pavkit::Pavkit;

namespace {


// Guards the source below, which is shared by all instances of the screen. The accessor does not
// lock by itself, so its callers take this mutex before they touch the reference it returns.
std::mutex mostWatchedSourceMutex;
KLDashboardViewController::MostWatchedProductsSource& mostWatchedSource() {
  static KLDashboardViewController::MostWatchedProductsSource source;
  return source;
}

// Wraps records for setWidgetData, one entry per item and in the same order, so any trimming or
// mirroring has to be done before this call. An empty list gives an empty array, which a widget
// takes as "no records".
template <class T>
platform::base::Array recordArray(const std::vector<std::shared_ptr<T>>& list) {
  platform::base::Array array;
  array.reserve(list.size());
  for (const auto& item : list) array.push_back(platform::base::Any::object(item));
  return array;
}

}  // namespace

KLDashboardViewController::KLDashboardViewController() {
  setContentScrollable(true);
  setShownHelpForScreen(1);
  maxHelpItems_ = 3;
}

// The timer is normally gone already, dropped in viewWillDisappear; this covers a screen destroyed
// without disappearing. The listeners are registered under the raw this pointer, so they have to
// be removed before that address becomes stale.
KLDashboardViewController::~KLDashboardViewController() {
  if (contentRefreshTimer_) contentRefreshTimer_->invalidate();
  KLEventManager::removeListener(this);
}

void KLDashboardViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLDashboardViewController>({"KLDashboardViewController"});
}

// Replaces where the films come from for later refreshes; a request already sent keeps the source
// it copied. Setting an empty source brings back the store's own ranking, because the refresh
// tests the source before calling it.
void KLDashboardViewController::setMostWatchedProductsSource(MostWatchedProductsSource source) {
  std::lock_guard lock(mostWatchedSourceMutex);
  mostWatchedSource() = std::move(source);
}

// Works only while a shared_ptr owns the screen: shared_from_this throws in the constructor and
// has no owner left to return in the destructor. Methods that use it, such as registerObservers,
// therefore run from the life cycle calls and not from construction.
std::shared_ptr<KLDashboardViewController> KLDashboardViewController::selfDashboard() {
  return std::static_pointer_cast<KLDashboardViewController>(shared_from_this());
}

namespace {

// Work for the screen on the main queue, if it is still there. Workers hold
// the screen only weakly, so its last reference never drops on a worker.
void toMain(std::weak_ptr<KLDashboardViewController> weak, std::function<void(KLDashboardViewController&)> work) {
  dispatch::main()->async([weak = std::move(weak), work = std::move(work)] {
    // The locked pointer keeps the screen alive until the work returns, so the work can use the
    // reference freely but must not store it.
    if (auto self = weak.lock()) work(*self);
  });
}

// The queue of the favourites' next-programme look-ups.
const dispatch::QueuePtr& nextProgrammeQueue() {
  static const dispatch::QueuePtr queue = dispatch::makeSerial("lumidor.dashboard.next-programmes");
  return queue;
}

// The faces the widgets' cards set their texts in are loaded the first time
// a text is measured in them, a few milliseconds each: measured once off the
// main thread while the widgets' data travels, so the cards built on its
// arrival find them ready. The fonts are made here, on the main thread, from
// the theme; the text engine serialises its own use.
void warmCardFonts() {
  auto& theme = KLThemeManager::sharedInstance();
  std::vector<std::shared_ptr<platform::ui::Font>> fonts;
  // Pairs of theme font size and weight. A pair the theme has no font for is skipped, so the
  // worker can dereference each entry without a check.
  for (const auto& [size, weight] : {std::pair<std::uint64_t, std::uint64_t>{1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {3, 0}}) {
    if (auto font = theme.fontWithFontSize(size, weight)) fonts.push_back(std::move(font));
  }
  dispatch::global()->async([fonts = std::move(fonts)] {
    for (const auto& font : fonts) (void)ui::TextMetrics::sizeWithFont("Aa 0123456789:", *font);
  });
}

}  // namespace

// The member counterpart of toMain, for callers that have the screen itself and not a weak
// pointer. The work is queued even when the caller is already on the main thread, so it has not
// run yet when this returns.
void KLDashboardViewController::onMain(std::function<void(KLDashboardViewController&)> work) {
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  dispatch::main()->async([weak, work = std::move(work)] {
    if (auto self = weak.lock()) work(*self);
  });
}

// This one setting decides three things that have to agree: whether a films widget is built, how
// wide the top channels widget is, and how many channels it is given.
bool KLDashboardViewController::filmTabEnabled() const { return KLThemeManager::sharedInstance().tabVideoLayout() != 0; }

// ---- life cycle ----

void KLDashboardViewController::viewDidLoad() {
  KLContentWidgetLayoutViewController::viewDidLoad();
  dashboardModule_ = std::make_shared<DashboardModule>(KolvaneSdk::sharedInstance());
  setScreenName("Dashboard");
  KLStatisticsManager::sharedInstance().start();
  registerObservers();
  // The guide database is pruned off the main thread: it is disk work.
  dispatch::global()->async([] {
    SQLiteStore store;
    const bool removed = store.purgePrograms(3.0);
    write(format("Removed old programs from DB: %@", removed ? "YES" : "NO"));
  });
}

void KLDashboardViewController::viewWillAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewWillAppear(animated);
  reconnectCastDevice();
}

void KLDashboardViewController::viewDidAppear(bool animated) {
  KLContentWidgetLayoutViewController::viewDidAppear(animated);
  // Appearing twice without disappearing in between would otherwise leave the earlier timer
  // running beside the new one, and each would refresh the content.
  if (contentRefreshTimer_) contentRefreshTimer_->invalidate();
  contentRefreshTimer_ = components::WeakTargetTimer::scheduledTimerWithTimeInterval<KLDashboardViewController>(
      3600, selfDashboard(), [](KLDashboardViewController& screen, components::WeakTargetTimer&) { screen.refreshContent(); },
      {}, true);
  // Tells the first appearance from later ones. loadPromotionContent raises the counter three
  // times before it returns, whatever the network does, so the next appearance finds it above zero
  // and does not add a second set of widgets.
  if (numberOfWidgetsLoaded_ == 0) {
    // The channel widgets' data is asked for first and the widgets are built
    // while it travels: its answers come on this queue, after this turn.
    loadChannelContent();
    addMainWidgets();
    // Has to follow addMainWidgets: it looks for the films widget on the canvas and takes its
    // absence to mean that there is no films tab.
    loadMovieContent();
    loadPromotionContent();
    warmCardFonts();
  } else {
    refreshContent();
  }
  checkAndAddHelp();
}

void KLDashboardViewController::viewWillDisappear(bool animated) {
  if (auto toolbox = flingToolbox()) toolbox->dismiss();
  setFlingToolbox(nullptr);
  // No periodic refresh runs while the screen is hidden. The next viewDidAppear refreshes at once
  // and starts a new timer, so nothing has to be resumed here.
  if (contentRefreshTimer_) {
    contentRefreshTimer_->invalidate();
    contentRefreshTimer_ = nullptr;
  }
  KLContentWidgetLayoutViewController::viewWillDisappear(animated);
}

// ---- building ----

void KLDashboardViewController::addMainWidgets() {
  maxHelpItems_ = 3;
  auto self = selfDashboard();
  favouriteChannelsWidget_ = std::make_shared<KLFavouriteChannelsWidget>();
  favouriteChannelsWidget_->setDelegate(self);
  favouriteChannelsWidget_->setWidgetType(kFavouritesWidget);
  addWidgetToCanvas(favouriteChannelsWidget_);

  const bool films = filmTabEnabled();
  const bool pad = Pavkit::isPad();
  auto channels = std::make_shared<KLTopWatchedChannelsWidget>();
  // The first argument is 2 only on a pad with films, else 1. The second is 260 only on a phone
  // without films: a pad without films gets 1 and 320, a phone with films also gets 1 and 320.
  channels->setupSizeWidth(films && pad ? 2 : 1, films || pad ? 320 : 260);
  channels->setWidgetType(kTopWatchedChannelsWidget);
  channels->setDelegate(self);
  std::shared_ptr<KLTopWatchedMoviesWidget> movies;
  if (films) {
    movies = std::make_shared<KLTopWatchedMoviesWidget>();
    movies->setWidgetType(kTopWatchedMoviesWidget);
    movies->setDelegate(self);
  }
  // Widgets are laid out in the order they are added, so right-to-left puts the films before the
  // channels and left-to-right after them. The favourites come first in both cases. Later code
  // finds widgets by type and does not depend on this order.
  if (Pavkit::isRTL() && movies) addWidgetToCanvas(movies);
  addWidgetToCanvas(channels);
  if (!Pavkit::isRTL() && movies) addWidgetToCanvas(movies);
}

void KLDashboardViewController::loadChannelContent() {
  favouriteChannels_ = {};
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // Each load takes a new number and its callbacks compare it with the member. If a load holding 4
  // is still waiting when an avatar event starts load 5, the answer to 4 finds 5 in the member and
  // is dropped, so it cannot overwrite the newer list.
  const std::uint64_t favourites = ++favouritesLoadGeneration_;
  KLChannelManager::favouritesChannelsWithCompletionHandler(
      [weak, favourites](std::optional<KLChannelManager::ChannelList> channels, platform::ErrorPtr error) {
        auto self = weak.lock();
        if (!self || favourites != self->favouritesLoadGeneration_) return;
        if (!channels && error) {
          self->handleError(error);
          // Whatever the error, the widget leaves its loading state and says
          // the favourites could not be had (not that there are none).
          self->failedToLoadWidget(self->getWidgetByType(kFavouritesWidget));
          return;
        }
        // No list and no error also counts as a failure, but unlike the case above it goes on: an
        // absent list and an empty one both end in the fallback channels below.
        if (!channels) self->failedToLoadWidget(self->getWidgetByType(kFavouritesWidget));
        if (channels && !channels->empty()) {
          self->favouriteChannels_ = *channels;
          if (Pavkit::isRTL()) std::reverse(self->favouriteChannels_.begin(), self->favouriteChannels_.end());
          self->numberOfWidgetsLoaded_++;
          self->refreshFavouritesWidget();
          return;
        }
        // No favourites: the first channels of the all-channels category,
        // looked up off the main thread.
        dispatch::global()->async([weak, favourites] {
          auto fallback = p_channelsFromAllCategoryOfSize(4);
          toMain(weak, [fallback = std::move(fallback), favourites](KLDashboardViewController& screen) {
            // Checked a second time because another load may have begun while the category was
            // being looked up on the worker. A failed look-up becomes an empty list here, and
            // refreshFavouritesWidget then hands the widget an empty array.
            if (favourites != screen.favouritesLoadGeneration_) return;
            screen.favouriteChannels_ = fallback.value_or(ChannelList{});
            screen.numberOfWidgetsLoaded_++;
            screen.refreshFavouritesWidget();
          });
        });
      });

  const std::uint64_t topWatched = ++topWatchedLoadGeneration_;
  KLChannelManager::currentlyMostWatchedChannelsWithSize(
      p_numberOfMostWatchedChannels(),
      [weak, topWatched](std::optional<KLChannelManager::Uids> uids, platform::ErrorPtr error) {
        auto self = weak.lock();
        if (!self || topWatched != self->topWatchedLoadGeneration_) return;
        write(format("[%s] currentlyMostWatchedChannelsWithSize %lu", "-[KLDashboardViewController loadChannelContent]",
                     static_cast<unsigned long>(uids ? uids->size() : 0)));
        // On failure topWatchedChannels_ is left as it was, so the refresh below still asks about
        // the channels of an earlier load if there was one.
        if (uids) {
          self->topWatchedChannels_.assign(uids->begin(), uids->end());
        } else {
          KLLog(3, "%@", error ? error->localizedDescription() : std::string());
          self->failedToLoadWidget(self->getWidgetByType(kTopWatchedChannelsWidget));
        }
        self->numberOfWidgetsLoaded_++;
        self->refreshTopWatchedChannelsWidgetData();
      });
  // Drawn now, while the answers travel, so the widgets find them ready.
  (void)Util::getTimeImageWithCurveDirection(0);
  (void)Util::getTimeImageWithCurveDirection(1);
}

// Gives at most size channels from the start of the first category of type 1: with size 4, ten
// channels become the first four and three stay three. It is nullopt when there is no category or
// the fetch fails, but it can also be a present, empty list, so callers test for both. The calls
// may block, so it is run from worker queues.
std::optional<KLDashboardViewController::ChannelList> KLDashboardViewController::p_channelsFromAllCategoryOfSize(
    std::uint64_t size) {
  auto categories = KLChannelManager::getCategoriesByType(1);
  if (!categories || categories->empty()) return std::nullopt;
  const Any categoryId = categories->front();
  // A side effect beyond this screen: the shared channel manager's current category changes
  // whenever the fallback is used.
  KLChannelManager::sharedInstance().setCurrentCategory(categoryId);
  platform::ErrorPtr error;
  auto channels = KLChannelManager::getChannelsForCategoryForMobileInHlsWithError(categoryId, &error);
  if (error || !channels) {
    KLLog(3, "Failed to fetch all channels. Error: %@", error ? error->localizedDescription() : std::string());
    return std::nullopt;
  }
  if (channels->size() > size) channels->resize(size);
  return channels;
}

// Six only on a pad without the films tab, otherwise three. The number is used twice, as the size
// asked of the channel manager and as the limit on the records built from the answer, so both
// follow from this one place.
std::uint64_t KLDashboardViewController::p_numberOfMostWatchedChannels() const {
  return Pavkit::isPad() && !filmTabEnabled() ? 6 : 3;
}

void KLDashboardViewController::refreshFavouritesWidget() {
  auto widget = getWidgetByType(kFavouritesWidget);
  if (!widget) return;
  // Raised before the empty check, so that a refresh still under way cannot put its old records
  // back after the widget has been emptied.
  const std::uint64_t generation = ++favouritesGeneration_;
  if (favouriteChannels_.empty()) {
    didRefreshWidget(widget, platform::base::Array{});
    return;
  }
  // Each refresh builds its own records, so workers of an older refresh that is still running
  // write to their own objects and not to these. The lambdas below copy the pointers, so they all
  // fill the same records.
  std::vector<std::shared_ptr<KLFavouriteChannel>> records;
  for (const auto& channel : favouriteChannels_) {
    auto record = std::make_shared<KLFavouriteChannel>();
    record->setChannel(channel);
    records.push_back(record);
  }
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  KLEpgManager::currentProgramsForChannels(
      favouriteChannels_, [weak, records, generation](std::optional<KLEpgManager::Programs> programs, platform::ErrorPtr) {
        auto self = weak.lock();
        if (!self || generation != self->favouritesGeneration_) return;
        write(format("[%s] Current ProgramsForChannelIds %lu", "-[KLDashboardViewController refreshFavouritesWidget]",
                     static_cast<unsigned long>(programs ? programs->size() : 0)));
        // Each favourite's next programme is a blocking look-up: all of
        // them run off the main thread, and the widget gets the records
        // once they are complete, unless a newer refresh began. Refreshes
        // take their turn on one queue, so two that meet (a sign-in's
        // avatar event right after the first load) do not download a
        // channel's day twice: the second reads what the first stored.
        nextProgrammeQueue()->async([weak, records, programs, generation] {
          // Each record takes the last programme listed for its channel;
          // the look-ups of one refresh then run side by side. Late in the
          // day the next programmes are all in tomorrow's guide: one of the
          // look-ups loads that day and the others take its answer.
          std::vector<std::pair<std::shared_ptr<KLFavouriteChannel>, std::shared_ptr<KLProgram>>> lookUps;
          for (const auto& program : programs.value_or(KLEpgManager::Programs{})) {
            // A missing programme, or one whose channel is not among the records, is passed over.
            // A record that gets no programme still reaches the widget with just its channel, and
            // so do all records when the whole programme request failed.
            if (!program) continue;
            auto found = std::find_if(records.begin(), records.end(), [&](const auto& record) {
              auto channel = record->channel();
              return channel && channel->id() == program->channelId();
            });
            if (found == records.end()) continue;
            (*found)->setCurrentProgram(program);
            // Keeps at most one look-up per record. If a channel is listed with programme A and
            // then B, the look-up for A is removed and B's is queued; with both left in, two
            // threads would set the next programme of one record and the later finisher would win.
            std::erase_if(lookUps, [&](const auto& lookUp) { return lookUp.first == *found; });
            // Without an id there is nothing to look the next programme up from, so the record is
            // given none and no look-up is queued.
            if (program->id().isNull()) {
              (*found)->setNextProgram(nullptr);
              continue;
            }
            lookUps.emplace_back(*found, program);
          }
          dispatch::Group lookingUp;
          for (const auto& [record, program] : lookUps) {
            lookingUp.async(dispatch::global(), [record = record, program = program] {
              platform::ErrorPtr error;
              auto next = KLEpgManager::getNextProgramFrom(program, &error);
              if (!next) {
                write(format("Failed to get next program. Error: %@ ",
                             error ? error->localizedDescription() : std::string()));
              }
              record->setNextProgram(next);
            });
          }
          // Blocks this serial queue, not the main thread, until the look-ups have ended. The
          // records are no longer written after this point, so the main queue can read them
          // without a lock, and the next refresh starts only when this one has stored its results.
          lookingUp.wait();
          toMain(weak, [records, generation](KLDashboardViewController& screen) {
            if (generation != screen.favouritesGeneration_) return;
            screen.didRefreshWidget(screen.getWidgetByType(kFavouritesWidget), recordArray(records));
          });
        });
      });
}

// Reloads the favourites list itself, where refreshFavouritesWidget only refreshes the programmes
// of the list already held. It uses the blocking getter on a worker and falls back to the first
// four channels of the type 1 category when there are no favourites.
void KLDashboardViewController::refreshFavouritesData() {
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  dispatch::global()->async([weak] {
    if (weak.expired()) return;
    auto favourites = KLChannelManager::getFavoriteChannels();
    std::optional<ChannelList> list;
    bool reversed = false;
    if (favourites && !favourites->empty()) {
      list = std::move(favourites);
      // Only real favourites are mirrored for right-to-left; the fallback channels keep their
      // category order, as they do in loadChannelContent. The choice is made here, while it is
      // still known which of the two the list came from.
      reversed = Pavkit::isRTL();
    } else {
      auto fallback = p_channelsFromAllCategoryOfSize(4);
      if (fallback && !fallback->empty()) list = std::move(fallback);
    }
    toMain(weak, [list = std::move(list), reversed](KLDashboardViewController& screen) {
      if (list) {
        screen.favouriteChannels_ = *list;
        if (reversed) std::reverse(screen.favouriteChannels_.begin(), screen.favouriteChannels_.end());
      } else {
        // An earlier list survives a failed reload. failedToLoadWidget leaves a widget that
        // already has records alone, and the refresh below then renews the programmes of the old
        // list.
        screen.failedToLoadWidget(screen.getWidgetByType(kFavouritesWidget));
        // Nothing known to show: the failure stays said, not "no favourites".
        if (screen.favouriteChannels_.empty()) return;
      }
      screen.refreshFavouritesWidget();
    });
  });
}

void KLDashboardViewController::refreshTopWatchedChannelsWidgetData() {
  auto widget = getWidgetByType(kTopWatchedChannelsWidget);
  if (!widget) return;
  // Raised before the empty check for the same reason as in refreshFavouritesWidget: an older
  // answer must not refill an emptied widget.
  const std::uint64_t generation = ++topWatchedGeneration_;
  if (topWatchedChannels_.empty()) {
    write("refreshTopWatchedChannelsWidgetData = 0");
    didRefreshWidget(widget, platform::base::Array{});
    return;
  }
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // Read here, on the screen, and passed along by value, because the worker that applies it has no
  // screen to ask.
  const std::uint64_t limit = p_numberOfMostWatchedChannels();
  KLEpgManager::currentProgramsForChannelUids(
      topWatchedChannels_, [weak, generation, limit](std::optional<KLEpgManager::Programs> programs, platform::ErrorPtr) {
        auto self = weak.lock();
        if (!self || generation != self->topWatchedGeneration_) return;
        write(format("refreshTopWatchedChannelsWidgetData | currentProgramsForChannelUids %lu",
                     static_cast<unsigned long>(programs ? programs->size() : 0)));
        // The channel look-ups may fetch: off the main thread.
        dispatch::global()->async([weak, generation, limit, programs] {
          std::vector<std::shared_ptr<KLTopWatchedChannel>> records;
          for (const auto& program : programs.value_or(KLEpgManager::Programs{})) {
            // Counts finished records and not programmes read, so a skipped entry does not use up
            // a place. With a limit of 3 and five programmes of which the second is null, the
            // first, third and fourth are shown.
            if (records.size() >= limit) break;
            if (!program) continue;
            auto channel = KLChannelManager::getChannelById(program->channelId(), nullptr);
            if (!channel) continue;
            auto record = std::make_shared<KLTopWatchedChannel>();
            record->setChannel(channel);
            record->setProgram(program);
            records.push_back(record);
          }
          // Mirrored only after the limit has been applied. Programmes 1 to 5 with a limit of 3
          // give 3, 2, 1; reversing first would have kept 5, 4, 3 and lost the top of the list.
          if (Pavkit::isRTL()) std::reverse(records.begin(), records.end());
          toMain(weak, [records, generation](KLDashboardViewController& screen) {
            if (generation != screen.topWatchedGeneration_) return;
            screen.didRefreshWidget(screen.getWidgetByType(kTopWatchedChannelsWidget), recordArray(records));
          });
        });
      });
}

void KLDashboardViewController::loadMovieContent() {
  if (getWidgetByType(kTopWatchedMoviesWidget)) {
    refreshTopWatchedMoviesWidgetData();
    return;
  }
  // Without a films widget this amounts to a log line, since failedToLoadWidget does nothing else
  // for null.
  failedToLoadWidget(nullptr);
  numberOfWidgetsLoaded_++;
}

void KLDashboardViewController::refreshTopWatchedMoviesWidgetData() {
  const std::int64_t configured = KLConfigurationManager::sharedInstance().TOP_WATCHED_MOVIES_COUNT();
  // A negative setting would turn into a huge count when converted to unsigned, so it is treated
  // as zero, which shows no films.
  const std::uint64_t count = configured > 0 ? static_cast<std::uint64_t>(configured) : 0;
  MostWatchedProductsSource source;
  {
    std::lock_guard lock(mostWatchedSourceMutex);
    // Copied under the lock and called after its release, so a source that answers at once, or
    // that sets another source, cannot deadlock on the mutex.
    source = mostWatchedSource();
  }
  const std::uint64_t generation = ++filmsGeneration_;
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // Runs on the thread the source answers on and goes straight to the members and the widget, with
  // no hop of its own. A source given to setMostWatchedProductsSource therefore has to call back
  // on the main queue.
  auto done = [weak, generation, count](std::optional<ProductList> products, platform::ErrorPtr error) {
    auto self = weak.lock();
    if (!self || generation != self->filmsGeneration_) return;
    if (error || !products) {
      self->failedToLoadWidget(self->getWidgetByType(kTopWatchedMoviesWidget));
      return;
    }
    self->mostWatchedContent_ = *products;
    // The full answer stays in mostWatchedContent_ in its original order; only this copy is cut
    // and mirrored. A count of 10 with 7 products shows 7, because the smaller number is taken and
    // the end iterator cannot pass the list.
    ProductList shown(products->begin(), products->begin() + static_cast<long>(std::min<std::size_t>(count, products->size())));
    if (Pavkit::isRTL()) std::reverse(shown.begin(), shown.end());
    self->mostWatchedContentsLoaded(shown);
  };
  if (source) {
    source(count, done);
    return;
  }
  // The store's most watched films: page 1 of the ranking, favourites
  // marked, through the availability rule, each with its films.
  KOLSdk::sharedInstance().store()->mostWatchedProductsWithSize(Any(static_cast<long long>(count)), done);
}

void KLDashboardViewController::mostWatchedContentsLoaded(const ProductList& products) {
  // refreshContent asks for films even when the films tab is off, so an answer may find no widget
  // and is then dropped.
  if (auto widget = getWidgetByType(kTopWatchedMoviesWidget)) widget->setWidgetData(recordArray(products));
}

// Adds three new widgets on each call, so it belongs only in the first appearance. The callback
// keeps these widgets in its own list, because they share one type and getWidgetByType could
// return only the first of them.
void KLDashboardViewController::loadPromotionContent() {
  std::vector<std::shared_ptr<KLPromotionWidget>> promotionWidgets;
  const bool rtl = Pavkit::isRTL();
  const bool pad = Pavkit::isPad();
  for (long index = 0; index < 3; ++index) {
    auto widget = std::make_shared<KLPromotionWidget>();
    widget->setWidgetType(kPromotionWidget);
    widget->setAccessibilityLabel(format("promotion widget %ld", index));
    widget->setDelegate(selfDashboard());
    // One widget of the three is the wide one, the first in left-to-right and the last in
    // right-to-left, and it gets the smaller width number. On a pad that makes 2, 4, 4 or mirrored
    // 4, 4, 2; on a phone 1, 2, 2 or 2, 2, 1.
    const bool wide = index == (rtl ? 2 : 0);
    widget->setWidgetWidth(wide ? (pad ? 2 : 1) : (pad ? 4 : 2));
    addWidgetToCanvas(widget);
    promotionWidgets.push_back(widget);
    numberOfWidgetsLoaded_++;
  }
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  dashboardModule_->promotions([weak, promotionWidgets, rtl](std::optional<DashboardModule::Promotions> list,
                                                            platform::ErrorPtr error) {
    auto self = weak.lock();
    if (!self) return;
    // The number of widgets that received a promotion. It stays 0 on an error or a missing list,
    // so the loop at the end stops all three loaders. With two promotions, widgets 0 and 1 are
    // filled and only widget 2 has its loader hidden.
    std::size_t count = 0;
    if (error) {
      KLLog(3, "Could not retrieve promotions. Error: %@", error->localizedDescription());
      self->failedToLoadWidget(self->getWidgetByType(kPromotionWidget));
    } else if (list) {
      auto promotions = *list;
      if (rtl) std::reverse(promotions.begin(), promotions.end());
      count = std::min<std::size_t>(promotions.size(), promotionWidgets.size());
      for (std::size_t i = 0; i < count; ++i) {
        promotionWidgets[i]->setWidgetData(platform::base::Array{Any::object(promotions[i])});
      }
    }
    for (std::size_t i = count; i < promotionWidgets.size(); ++i) promotionWidgets[i]->hideLoader();
  });
}

// Leaves out the favourites and the promotions. refreshAllContent adds the favourites' programmes,
// for the parental control events that call it.
void KLDashboardViewController::refreshContent() {
  refreshTopWatchedChannelsWidgetData();
  refreshTopWatchedMoviesWidgetData();
}

void KLDashboardViewController::refreshAllContent() {
  onMain([](KLDashboardViewController& screen) {
    screen.refreshContent();
    screen.refreshFavouritesWidget();
  });
}

void KLDashboardViewController::refreshDataOnApplicationResume() { refreshContent(); }

void KLDashboardViewController::didRefreshWidget(const std::shared_ptr<KLWidget>& widget, const Any& withData) {
  if (!widget) {
    KLLog(3, "Could not refresh widget data!");
    return;
  }
  // The data is set before the category is known, so the records do not wait for the look-up. The
  // category follows in a later turn of the main queue, and until then the widget keeps the one it
  // had.
  widget->setWidgetData(withData);
  const std::uint64_t type = widget->widgetType();
  if (type != kFavouritesWidget && type != kTopWatchedChannelsWidget) return;
  // Held weakly so that a look-up still running does not keep a removed widget alive; its category
  // is then simply dropped.
  std::weak_ptr<KLWidget> weakWidget = widget;
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // The category look-up may fetch: off the main thread; the widget takes
  // its category on the main queue.
  dispatch::global()->async([weak, weakWidget, type] {
    auto categories = KLChannelManager::getCategoriesByType(type == kFavouritesWidget ? 2 : 1);
    std::optional<Any> categoryId;
    if (categories && !categories->empty()) {
      categoryId = categories->front();
    } else {
      KLLog(3, type == kFavouritesWidget ? "Failed to get category for type FAVOURITES!"
                                         : "Failed to get category for type ALL!");
    }
    dispatch::main()->async([weak, weakWidget, type, categoryId] {
      auto widget = weakWidget.lock();
      if (widget && categoryId) widget->setWidgetCategoryId(*categoryId);
      auto self = weak.lock();
      // Outside the category check, so the help is considered again once the favourites are in,
      // even if their category could not be found.
      if (self && type == kFavouritesWidget) self->checkAndAddHelp();
    });
  });
}

void KLDashboardViewController::failedToLoadWidget(const std::shared_ptr<KLWidget>& widget) {
  KLLog(3, "Error loading widget %@!", widget ? widget->description() : std::string("(null)"));
  // A widget that never got data stops its loading indicator and says
  // there is nothing, instead of spinning for ever.
  if (widget && widget->recordCount() == 0 && widget->widgetType() != kPromotionWidget) {
    widget->setWidgetData(platform::base::Array{});
    widget->loadFailed();
  }
}

// Returns the first match in canvas order, and null if the type has not been added, as for films
// when their tab is off. Callers have to allow for null; didRefreshWidget and failedToLoadWidget
// both accept it.
std::shared_ptr<KLWidget> KLDashboardViewController::getWidgetByType(std::uint64_t type) const {
  for (const auto& widget : widgets()) {
    if (widget->widgetType() == type) return widget;
  }
  return nullptr;
}

// ---- events ----

void KLDashboardViewController::registerObservers() {
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // Events may be posted on any thread (the push stream's): every reaction
  // runs on the main queue.
  auto onMainQueue = [weak](std::function<void(KLDashboardViewController&)> work) {
    // The notification is discarded, so this wrapper suits only events whose arrival is the whole
    // message. The messaging event further down is wired by hand because its handler needs the
    // notification's content.
    return [weak, work](const Notification&) {
      dispatch::main()->async([weak, work] {
        if (auto self = weak.lock()) work(*self);
      });
    };
  };
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this,
                                 onMainQueue([](KLDashboardViewController& s) { s.refreshFavouritesData(); }));
  KLEventManager::listenForEvent(KLEventParentalControlLocked, this,
                                 onMainQueue([](KLDashboardViewController& s) { s.refreshAllContent(); }));
  KLEventManager::listenForEvent(KLEventParentalControlUnLocked, this,
                                 onMainQueue([](KLDashboardViewController& s) { s.refreshAllContent(); }));
  // Runs the whole channel load again, which also raises the load generations, so answers still
  // travelling from the first load are ignored.
  KLEventManager::listenForEvent(KLEventMenuAvatarUpdate, this,
                                 onMainQueue([](KLDashboardViewController& s) { s.loadChannelContent(); }));
  KLEventManager::listenForEvent(KLEventRecordingRemovedSwitchToLiveChannel, this, onMainQueue([](KLDashboardViewController& s) {
                                   s.recordingRemovedSwitchToLiveChannel();
                                 }));
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this, [weak](const Notification& notification) {
    dispatch::main()->async([weak, notification] {
      if (auto self = weak.lock()) self->onEventReceived(notification);
    });
  });
  KLEventManager::listenForEvent(KLEventApplicationDidBecomeActive, this,
                                 onMainQueue([](KLDashboardViewController& s) { s.refreshDataOnApplicationResume(); }));
}

void KLDashboardViewController::unregisterObservers() { KLEventManager::removeListener(this); }

void KLDashboardViewController::onEventReceived(const Notification& notification) {
  // Only a resource change that concerns the channel categories gets past these checks. Another
  // event type, a missing message or a body of another kind ends the method without a reload.
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body || body->resource() != KLResourceTypeChannelCategories) return;
  write("Need to reload fav channels!");
  // The channel manager may hear this push after us: drop its categories
  // before the favourites are read again.
  KLChannelManager::sharedInstance().invalidateChannelCategoriesCache();
  refreshFavouritesData();
}

void KLDashboardViewController::recordingRemovedSwitchToLiveChannel() {
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // The screen is held weakly during the half second, so if it is gone by then no player is
  // opened. The empty Any means that no particular programme is passed on.
  dispatch::after(0.5, dispatch::main(), [weak] {
    if (auto self = weak.lock()) self->showLivePlayerWithProgramId(Any());
  });
}

}  // namespace lumidor
