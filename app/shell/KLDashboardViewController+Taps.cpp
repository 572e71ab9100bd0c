// The dashboard's answers to taps and long presses on its widgets, to the
// options screens it opens, and its help tips.
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLUserStorage.h"
#include "middleware/KLProduct.h"
#include "middleware/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "pipeline/Promotion.h"
#include "platform/components/SwipeView.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Window.h"
#include "shell/KLDashboardViewController.h"
#include "shell/KLFavouriteChannelsWidget.h"
#include "shell/KLHelpDataObject.h"
#include "shell/KLHelpSettings.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;

namespace {

// Groups the two widgets whose content ids are channel ids, so that taps and long presses treat
// them alike.
bool isDashboardChannelWidget(const KLWidget& widget) {
  return widget.widgetType() == KLDashboardViewController::kFavouritesWidget ||
         widget.widgetType() == KLDashboardViewController::kTopWatchedChannelsWidget;
}

}  // namespace

// Only the favourites widget is refreshed on request; a request from another widget is ignored.
void KLDashboardViewController::widgetDidRequestDataUpdate(KLWidget& widget) {
  if (widget.widgetType() == kFavouritesWidget) refreshFavouritesWidget();
}

void KLDashboardViewController::didSelectWidget(KLWidget& widget, const Any& withContentId, const Any& andObject) {
  if (isDashboardChannelWidget(widget)) {
    // The channel has to be made current first, because showLivePlayer is given no channel of its
    // own.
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
  // An object that is not a Promotion ends the tap here, before anything is cached or opened.
  if (!promotion) return;
  // A web page wins over the promotion's own options; an unset page and an empty one both fall
  // through to the caching below.
  if (promotion->webPage && !promotion->webPage->empty()) {
    showOptionsWebViewForContentUrl(*promotion->webPage, 6);
    return;
  }
  // The options screen is given only the id, so the promotion itself is cached beforehand, as a
  // list of one. No delegate is passed, so this screen is not handed over to answer its actions.
  KLUserStorage::cacheCurrentCategoryItems(platform::base::Array{Any::object(promotion)});
  showOptionsViewForContentId(Any(promotion->id), Any(), 5, nullptr);
}

void KLDashboardViewController::didSelectWidget(KLWidget& widget, const std::shared_ptr<KLProduct>& withProduct,
                                                const Any&) {
  if (widget.widgetType() != kTopWatchedMoviesWidget || !withProduct) return;
  // The whole most watched list goes along with the chosen product, each entry wrapped in an Any
  // and in the list's order.
  platform::base::Array items;
  for (const auto& product : mostWatchedContent()) items.push_back(Any::object(product));
  showOptionsViewForProduct(Any::object(withProduct), 8, selfDashboard(), items);
}

void KLDashboardViewController::didLongPressedWidget(KLWidget& widget, const Any& withContentId) {
  if (widget.widgetType() == kTopWatchedMoviesWidget) {
    showOptionsViewForContentId(withContentId, Any(), 2, selfDashboard());
    return;
  }
  if (!isDashboardChannelWidget(widget)) return;
  // The programme is looked up on a global queue to keep the main thread free, and the result
  // returns to the main queue, where screens may be opened. Both blocks hold the dashboard weakly,
  // so a pending lookup doesn't keep it alive, and the answer is dropped if it has gone.
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  dispatch::global()->async([weak, withContentId] {
    auto program = KLEpgManager::getCurrentProgramForChannelId(withContentId);
    dispatch::main()->async([weak, program] {
      auto self = weak.lock();
      if (!self) return;
      if (program) {
        // The options open for the id of the programme now running, not for the channel id that
        // was pressed.
        self->showOptionsViewForContentId(program->id(), Any(), 1, self);
      } else {
        self->showErrorAlert("Could not show option view for selected channel!");
      }
    });
  });
}

bool KLDashboardViewController::respondsToAction(KLContentOptionsViewControllerDelegate::Action action) const {
  using A = KLContentOptionsViewControllerDelegate::Action;
  // The five actions answered with true are the ones implemented below; the rest get the base
  // class's answer. An action added to this file needs its case here as well.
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
  // The category is left empty because this action brings none. The channel is set before the
  // player opens with the programme id.
  KLChannelManager::sharedInstance().setCurrentChannel(channelId, Any());
  showLivePlayerWithProgramId(programId);
}

void KLDashboardViewController::contentOptionActionWatchTrailerWithContent(const Any& content) {
  showMoviePlayerWithContent(content, 6);
}

void KLDashboardViewController::contentOptionActionWatchTrailerWithMovieId(const Any& movieId) {
  showMoviePlayerWithMovieId(movieId, 6);
}

void KLDashboardViewController::checkAndAddHelp() {
  std::weak_ptr<KLDashboardViewController> weak = selfDashboard();
  // The work is queued even when the caller is already on the main thread, so the tips are not yet
  // there when this method returns. The counter and the flags are touched inside the block only.
  dispatch::main()->async([weak] {
    auto self = weak.lock();
    // Once the count has reached the maximum, later calls stop here, so the help window below is
    // requested only by the call that adds the last tip.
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
      // With neither a view nor a point the tip stays unmarked, so a later call can still add it
      // when its view exists.
      if (!view && !point) return;
      auto tip = std::make_shared<KLHelpDataObject>();
      tip->index = index;
      tip->text = texts.getLocalisationForKey(key, std::nullopt);
      if (point) {
        tip->centerPoint = *point;
      } else {
        const ui::Rect frame = view->frame();
        // The frame is in the superview's coordinates, so its centre is converted from there; a
        // null target means the window. A frame at (100, 50) sized 80 by 60 gives (140, 80) before
        // the conversion.
        const ui::Point centre{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
        auto superview = view->superview();
        tip->centerPoint = superview ? superview->convertPointToView(centre, nullptr) : centre;
      }
      tip->helpItemAligment = alignment;
      tip->helpItemType = type;
      self->helpItems().push_back(tip);
      self->helpTipAdded_[index] = true;
      self->helpItemsAdded_++;
    };
    auto viewAt = [&](long index) -> std::shared_ptr<ui::View> {
      // In right-to-left layouts the index is not used, and both tips take the centre of the whole
      // swipe view.
      if (rtl) return widget->swipeView();
      return widget->getViewForIndex(index);
    };
    add(0, viewAt(0), "RAZIV_HELP_TAP_TO_WATCH", 2, 2, std::nullopt);
    add(1, viewAt(1), "RAZIV_HELP_DRAG_FAVOURITES", rtl ? 1 : 3, rtl ? 4 : 3, std::nullopt);
    // Used when no tip has been added so far, for instance when the widget has no item views. It
    // needs no view: on a screen 1024 wide the point is (522, 10).
    if (self->helpItemsAdded_ == 0) {
      const double width = self->view()->bounds().size.width;
      add(2, nullptr, "RAZIV_HELP_DRAG_FOR_MORE_MENU_ITEMS", rtl ? 1 : 3, rtl ? 4 : 3, ui::Point{width / 2 + 10, 10});
    }
    if (self->helpItemsAdded_ == self->maxHelpItems_ &&
        KLHelpSettings::sharedInstance().shouldShowHelpForScreen(self->shownHelpForScreen())) {
      // The parent screen puts up the help window. With no parent, or one of another kind, nothing
      // is shown.
      if (auto parent = std::dynamic_pointer_cast<KLBaseViewController>(self->parentViewController())) {
        parent->showHelpWindow(nullptr);
      }
    }
  });
}

}  // namespace lumidor
