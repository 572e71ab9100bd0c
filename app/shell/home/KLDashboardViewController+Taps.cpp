// The dashboard's answers to taps and long presses on its widgets, to the
// options screens it opens, and its help tips.
#include "casting/CastSummaryView.h"
#include "casting/FlingToolbox.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "store/KOLSdk.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/KLUserStorage.h"
#include "model/KLProductProtocol.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "pavkit/Pavkit.h"
#include "pipeline/Promotion.h"
#include "platform/components/SwipeView.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Window.h"
#include "shell/home/KLDashboardViewController.h"
#include "shell/home/KLFavouriteChannelsWidget.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpSettings.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;

namespace {

bool isDashboardChannelWidget(const KLWidget& widget) {
  return widget.widgetType() == KLDashboardViewController::kFavouritesWidget ||
         widget.widgetType() == KLDashboardViewController::kTopWatchedChannelsWidget;
}

}  // namespace

// Only the favourites widget is refreshed on request; requests from other widgets are ignored.
void KLDashboardViewController::widgetDidRequestDataUpdate(KLWidget& widget) {
  if (widget.widgetType() == kFavouritesWidget) refreshFavouritesWidget();
}

// Routes a tap by the type of the widget: channels go to the live player, films to their options,
// promotions to a web page or their options. Other types do nothing.
void KLDashboardViewController::didSelectWidget(KLWidget& widget, const Any& withContentId, const Any& andObject) {
  if (isDashboardChannelWidget(widget)) {
    // showLivePlayer is given no channel, so the current channel has to be set before it.
    KLChannelManager::sharedInstance().setCurrentChannel(withContentId, widget.widgetCategoryId());
    showLivePlayer();
    return;
  }
  if (widget.widgetType() == kTopWatchedMoviesWidget) {
    showOptionsViewForContentId(withContentId, Any(), 2, selfDashboard());
    return;
  }
  if (widget.widgetType() != kPromotionWidget) return;
  auto promotion = andObject.getObject<Promotion>();
  if (!promotion) return;
  // A promotion with a web page opens that page and stops here; a missing or empty address falls
  // through to the options screen.
  if (promotion->webPage && !promotion->webPage->empty()) {
    showOptionsWebViewForContentUrl(*promotion->webPage, 6);
    return;
  }
  // The promotion is cached as a list of one before the options screen opens, because the call
  // below passes only its id.
  KLUserStorage::cacheCurrentCategoryItems(platform::base::Array{Any::object(promotion)});
  showOptionsViewForContentId(Any(promotion->id), Any(), 5, nullptr);
}

// The film widget's taps that come with a whole product rather than an id. The options screen also
// gets the full list of most watched films, wrapped under the same protocol type as the chosen
// one.
void KLDashboardViewController::didSelectWidget(KLWidget& widget, const std::shared_ptr<KLProductProtocol>& withProduct,
                                                const Any&) {
  if (widget.widgetType() != kTopWatchedMoviesWidget || !withProduct) return;
  platform::base::Array items;
  for (const auto& product : mostWatchedContent()) items.push_back(Any::object<KLProductProtocol>(product));
  showOptionsViewForProduct(Any::object<KLProductProtocol>(withProduct), 8, selfDashboard(), items);
}

// On a film a long press does the same as a tap. On a channel it opens the options of the
// programme running now, which has to be looked up first.
void KLDashboardViewController::didLongPressedWidget(KLWidget& widget, const Any& withContentId) {
  if (widget.widgetType() == kTopWatchedMoviesWidget) {
    showOptionsViewForContentId(withContentId, Any(), 2, selfDashboard());
    return;
  }
  if (!isDashboardChannelWidget(widget)) return;
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // The lookup runs off the main thread and its result returns to the main queue to touch the
  // interface. Both steps hold the dashboard weakly, so a result that arrives after it is gone is
  // dropped.
  dispatch::global()->async([weak, withContentId] {
    auto program = KLEpgManager::getCurrentProgramForChannelId(withContentId);
    dispatch::main()->async([weak, program] {
      auto self = weak.lock();
      if (!self) return;
      if (program) {
        self->showOptionsViewForContentId(program->id(), Any(), 1, self);
      } else {
        self->showErrorAlert("Could not show option view for selected channel!");
      }
    });
  });
}

bool KLDashboardViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
  using A = KLContentOptionsViewControllerDelegate::Action;
  // These five actions match the five contentOptionAction methods below. A new handler needs its
  // case here too, or the answer for it is left to the base class.
  switch (action) {
    case A::watchLiveWithChannelId:
    case A::switchToChannelWithChannelId:
    case A::playFromStartWithProgramId:
    case A::watchTrailerWithContent:
    case A::watchTrailerWithMovieId: return true;
    default: return KLContentWidgetLayoutViewController::respondsToAction(action);
  }
}

void KLDashboardViewController::contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any& categoryId) {
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, categoryId);
  showLivePlayer();
}

void KLDashboardViewController::contentOptionActionSwitchToChannelWithChannelId(const Any& channelId,
                                                                                const Any& categoryId) {
  contentOptionActionWatchLiveWithChannelId(channelId, categoryId);
}

void KLDashboardViewController::contentOptionActionPlayFromStartWithProgramId(const Any& programId,
                                                                              const Any& channelId) {
  // The channel is set without a category, and the programme to start from goes to the player
  // directly.
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, Any());
  showLivePlayerWithProgramId(programId);
}

void KLDashboardViewController::contentOptionActionWatchTrailerWithContent(const Any& content) {
  showMoviePlayerWithContent(content, 6);
}

void KLDashboardViewController::contentOptionActionWatchTrailerWithMovieId(const Any& movieId) {
  showMoviePlayerWithMovieId(movieId, 6);
}

// Gathers the dashboard's tips over as many calls as it takes and asks for the help window once
// the full number is there. The work is queued on the main thread, so nothing has been added yet
// when this returns.
void KLDashboardViewController::checkAndAddHelp() {
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  dispatch::main()->async([weak] {
    auto self = weak.lock();
    // Once the full number is reached, later calls stop here, so they neither add tips nor ask for
    // the window again.
    if (!self || self->helpItemsAdded_ == self->maxHelpItems_) return;
    auto widget = self->favouriteChannelsWidget_;
    if (!widget) return;
    const bool rtl = Pavkit::isRTL();
    auto& texts = KLLocalizationManager::sharedInstance();
    // Each tip is added once; every centre is in window coordinates, as
    // the overlay reads them.
    auto add = [&](long index, const std::shared_ptr<ui::View>& view, const char* key, std::uint64_t alignment,
                   std::uint64_t type, std::optional<ui::Point> point) {
      if (self->helpTipAdded_[index]) return;
      // A tip whose view does not exist yet is skipped without being marked as added, so a later
      // call can still add it.
      if (!view && !point) return;
      auto tip = std::make_shared<KLHelpDataObject>();
      tip->index = index;
      tip->text = texts.getLocalisationForKey(key, std::nullopt);
      if (point) {
        tip->centerPoint = *point;
      } else {
        const ui::Rect frame = view->frame();
        // A frame is in its superview's coordinates: origin 20, 30 and size 100 by 40 give the
        // centre 70, 50. The superview then converts that to the window, which the null target
        // stands for.
        const ui::Point centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        auto superview = view->superview();
        tip->centerPoint = superview ? superview->convertPointToView(centre, nullptr) : centre;
      }
      tip->helpItemAligment = alignment;
      tip->helpItemType = type;
      self->helpItems().push_back(tip);
      // The flag and the count change together with the list; the flag prevents duplicates and the
      // count tells when the set is complete.
      self->helpTipAdded_[index] = true;
      self->helpItemsAdded_++;
    };
    auto viewAt = [&](long index) -> std::shared_ptr<ui::View> {
      // In right-to-left layouts both tips point at the centre of the whole swipe view, whatever
      // the index.
      if (rtl) return widget->swipeView();
      return widget->getViewForIndex(index);
    };
    add(0, viewAt(0), "RAZIV_HELP_TAP_TO_WATCH", 2, 2, std::nullopt);
    add(1, viewAt(1), "RAZIV_HELP_DRAG_FAVOURITES", rtl ? 1 : 3, rtl ? 4 : 3, std::nullopt);
    // Used only while no tip has been added at all, for instance when the widget has no view at
    // either index. It needs no view: in a width of 400 it points at 210, 10.
    if (self->helpItemsAdded_ == 0) {
      const double width = self->view()->bounds().size.width;
      add(2, nullptr, "RAZIV_HELP_DRAG_FOR_MORE_MENU_ITEMS", rtl ? 1 : 3, rtl ? 4 : 3, ui::Point{width / 2 + 10, 10});
    }
    // Complete tips are not enough: the screen's help must also not have been shown before. The
    // window belongs to the parent controller, so without a parent of that type nothing opens.
    if (self->helpItemsAdded_ == self->maxHelpItems_ &&
        KLHelpSettings::sharedInstance().shouldShowHelpForScreen(self->shownHelpForScreen())) {
      if (auto parent = std::dynamic_pointer_cast<KLBaseViewController>(self->parentViewController())) {
        parent->showHelpWindow(nullptr);
      }
    }
  });
}

void KLDashboardViewController::reconnectCastDevice() {
  auto toolbox = std::make_shared<FlingToolbox>(view());
  // Stored on the dashboard before the state is restored, because the callback below holds the
  // toolbox only weakly and needs another owner to keep it alive.
  setFlingToolbox(toolbox);
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  std::weak_ptr<FlingToolbox> weakToolbox = toolbox;
  toolbox->restoreStoredState("[KLDashboardViewController]", [weak, weakToolbox] {
    auto summary = weakToolbox.lock();
    if (!summary) return;
    // The tap handler is set before the summary is shown, so that a tap on it finds a handler.
    summary->castSummaryViewDidTap([weak](const Any& contentId, const Any& contentType) {
      if (auto self = weak.lock()) self->showPlayerWithContentId(contentId, contentType);
    });
    summary->showCastSummaryView();
  });
}

void KLDashboardViewController::showPlayerWithContentId(const Any& contentId, const Any& contentType) {
  const platform::base::Dictionary userData{{"castControlsShow", Any(1)}};
  // Type 1 is played as a live channel and needs no record lookup; any other type is treated as a
  // film's media id.
  if (contentType.intValue() == 1) {
    KLChannelManager::sharedInstance().setCurrentChannel(contentId, Any(0));
    showLivePlayerWithUserData(userData);
    return;
  }
  // The film's records are blocking reads: off the main thread.
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  const std::string mediaId = contentId.stringValue();
  dispatch::global()->async([weak, mediaId, userData] {
    auto store = KOLSdk::sharedInstance().store();
    platform::ErrorPtr error;
    auto media = store ? store->syncContentMediaForId(mediaId, &error) : nullptr;
    // Each read needs the one before it: the media gives the id of its info, and the info gives
    // the list of all its medias. A failed step skips the rest, so the error it left is not
    // overwritten. A media also implies that there was a store.
    auto info = media ? store->syncContentInfoForId(media->contentInfoId(), &error) : nullptr;
    std::optional<KOLStore::ContentMediaList> medias;
    if (info) medias = store->syncContentMediasForContentInfo(*info, &error);
    dispatch::main()->async([weak, mediaId, userData, media, info, medias, error] {
      auto self = weak.lock();
      if (!self) return;
      if (!media || !info || !medias || medias->empty()) {
        // A player given no content would fail on its own: say so instead.
        KLLogger::log(3, "-[KLDashboardViewController showPlayerWithContentId:contentType:]", __LINE__,
                      "Could not read the film %@ to play. Error: %@", mediaId,
                      error ? error->localizedDescription() : std::string());
        // The user is told only when the store gave an error. A film that is simply not there, or
        // an empty list, is just logged.
        if (error) self->handleError(error);
        return;
      }
      KOLContent::ContentMediaItems items;
      long selected = 0;
      for (std::size_t i = 0; i < medias->size(); ++i) {
        // Every entry is added, even a null one, so positions in the list and in the content stay
        // equal. With medias A, B and C and B asked for, the selected index is 1; if none matches
        // it stays 0.
        items.push_back((*medias)[i]);
        if ((*medias)[i] && (*medias)[i]->contentMediaId() == media->contentMediaId()) selected = static_cast<long>(i);
      }
      auto content = KOLContent::initWithContentInfo(info, items);
      content->setSelectedContentMediaIdx(Any(selected));
      self->showMoviePlayerWithContent(Any::object(content), 5, userData);
    });
  });
}

}  // namespace lumidor
