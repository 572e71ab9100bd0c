// The live player's help: eight tips over the player, the last three on the
// channel panel, which opens before the sixth.
#include "core/KLLocalizationManager.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Button.h"
#include "playback/KLLivePlayerViewController.h"
#include "shell/help/KLHelpDataObject.h"
#include "shell/help/KLHelpOverlayView.h"
#include "shell/help/KLHelpSettings.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;

namespace {

// The panel tips' spot, in the panel's own coordinates.
constexpr double kPanelTipY = 55;
// Distance from the panel's trailing edge to the schedule tip: on a 212 wide panel the tip lies at
// x 182, or at x 30 in a right-to-left layout.
constexpr double kScheduleTipInset = 30;

// Works from the frame, so the result is in the coordinates of the view's superview. A null view
// gives a default Point instead of failing.
Point centreOf(const std::shared_ptr<View>& view) {
  if (!view) return Point();
  const Rect f = view->frame();
  return Point(f.minX() + f.width() / 2, f.minY() + f.height() / 2);
}

}  // namespace

// Searches only the direct subviews of the parent's view, since checkAndAddHelp has the parent
// show the overlay; the player's own view is searched when there is no parent, and only if already
// loaded. While this returns true, hiding the channel panel and fading the reminders return early.
bool KLLivePlayerViewController::checkIfHelpIsShown() {
  auto parent = parentViewController();
  auto holder = parent ? parent->view() : (isViewLoaded() ? view() : nullptr);
  if (!holder) return false;
  for (const auto& subview : holder->subviews()) {
    if (std::dynamic_pointer_cast<KLHelpOverlayView>(subview)) return true;
  }
  return false;
}

// Builds fresh tips in display order. The order is a contract: willShowHelpForIndex finds the
// panel's tips by position, 5 to 7, and checkAndAddHelp shows nothing unless the number added
// equals maxHelpItems_.
std::vector<std::shared_ptr<KLHelpDataObject>> KLLivePlayerViewController::makeHelpTips() {
  const bool rtl = Pavkit::isRTL();
  const Rect f = view()->frame();
  const Point middle(f.width() / 2, f.height() / 2);
  struct Tip {
    const char* key;
    Point centre;
    std::uint64_t alignment, type;
    bool upsidedown;
  };
  // The panel's three get their spots when the panel is open (before the sixth).
  const std::uint64_t onPanel = rtl ? 3 : 1;
  const Tip tips[] = {
      {"RAZIV_HELP_FLING_TO_TV", middle, 2, 2, false},
      {"RAZIV_HELP_SWIPE_UPDOWN_TO_CHANGE_CHANNEL", middle, 2, 5, false},
      {"RAZIV_HELP_TAP_TO_SEE_MORE_DETAILS", centreOf(optionButton()), rtl ? 3u : 1u, 1, true},
      {"RAZIV_HELP_SWIPE_FOR_PREVIOUS_PROGRAM_INFO", middle, 2, 4, false},
      {"RAZIV_HELP_TAP_TO_CHOOSE_DIFFERENT_CHANNEL", centreOf(epgButton_), rtl ? 1u : 3u, 1, true},
      {"RAZIV_HELP_TAP_TO_CHOOSE_CHANNEL", Point(), onPanel, 1, false},
      {"RAZIV_HELP_TAP_TO_SEE_SCHEDULE", Point(), onPanel, 1, false},
      {"RAZIV_HELP_SWIPE_FOR_PARENT_CAT", Point(), onPanel, 4, false},
  };
  std::vector<std::shared_ptr<KLHelpDataObject>> out;
  std::int64_t index = 0;
  for (const auto& tip : tips) {
    auto item = std::make_shared<KLHelpDataObject>();
    item->index = index++;
    item->text = KLLocalizationManager::sharedInstance().getLocalisationForKey(tip.key, std::nullopt);
    item->centerPoint = tip.centre;
    item->helpItemAligment = tip.alignment;
    item->helpItemType = tip.type;
    item->upsidedown = tip.upsidedown;
    out.push_back(std::move(item));
  }
  return out;
}

void KLLivePlayerViewController::checkAndAddHelp() {
  auto weak = std::weak_ptr<KLLivePlayerViewController>(selfAs<KLLivePlayerViewController>());
  platform::dispatch::main()->async([weak] {
    auto s = weak.lock();
    // The block runs later on the main queue, when the screen may be gone; makeHelpTips also needs
    // the loaded view for its frame.
    if (!s || !s->isViewLoaded()) return;
    // Made once per screen; every later start only decides whether to show them.
    if (s->helpItemsAdded_ != s->maxHelpItems_) {
      for (auto& tip : s->makeHelpTips()) {
        s->helpItems().push_back(std::move(tip));
        ++s->helpItemsAdded_;
      }
    }
    if (s->helpItemsAdded_ != s->maxHelpItems_ ||
        !KLHelpSettings::sharedInstance().shouldShowHelpForScreen(s->shownHelpForScreen())) {
      return;
    }
    auto parent = std::dynamic_pointer_cast<KLBaseViewController>(s->parentViewController());
    // With no suitable parent nothing is shown, but the tips stay stored for a later call.
    if (!parent) return;
    parent->setHelpItems(s->helpItems());
    parent->setShownHelpForScreen(6);
    parent->showHelpWindow(s->selfAs<KLHelpOverlayViewDelegate>());
  });
}

// Acts only before the sixth tip. If the panel is already open, showChannelList turns to hiding
// it, which returns early while checkIfHelpIsShown finds the overlay, so the panel stays open. The
// spots are converted after that call because it gives the panel its shown frame.
void KLLivePlayerViewController::willShowHelpForIndex(std::int64_t index) {
  if (index != 5) return;
  showChannelList(nullptr);
  if (!channelListViewController_) return;
  auto panel = channelListViewController_->view();
  const double width = panel->frame().width();
  const double scheduleX = Pavkit::isRTL() ? kScheduleTipInset : width - kScheduleTipInset;
  const Point spots[] = {Point(width / 2, kPanelTipY), Point(scheduleX, kPanelTipY), Point(width / 2, kPanelTipY)};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = 5 + i;
    // The list may hold fewer than eight tips, so positions past its end are left alone.
    if (at >= helpItems().size()) break;
    helpItems()[at]->centerPoint = panel->convertPointToView(spots[i], nullptr);
  }
  // The overlay's list holds these same tips.
}

}  // namespace lumidor
