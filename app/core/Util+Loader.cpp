// Util: the loading indicator with its delayed start.
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/components/WeakTargetTimer.h"

namespace lumidor {

using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayMaskType;
using platform::components::ProgressOverlayStyle;
using platform::components::WeakTargetTimer;

namespace {

// The delay before a delayed loader shows: the single-precision 0.3 the
// original timer was given.
constexpr double kDelayedLoaderInterval = static_cast<double>(0.3f);

// The timer's target: the process-wide helper, never released.
const std::shared_ptr<Util>& timerTarget() {
  static const std::shared_ptr<Util> target(&Util::sharedUtil(), [](Util*) {});
  return target;
}

// The shell's answer to where the indicator goes (main thread only).
Util::LoaderHost& loaderHost() {
  static Util::LoaderHost host;
  return host;
}

}  // namespace

void Util::setLoaderHost(LoaderHost host) { loaderHost() = std::move(host); }

void Util::placeLoader() {
  ProgressOverlay::setContainerView(loaderHost() ? loaderHost()() : nullptr);
}

void Util::leaveLoaderIn(const std::shared_ptr<platform::ui::View>& host) {
  if (!host) return;
  auto overlay = ProgressOverlay::sharedView();
  if (ProgressOverlay::isVisible()) {
    if (overlay->superview() == host) hideLoader();
    return;
  }
  invalidateHudTimer();
}

void Util::prepareLoader() {
  static bool prepared = false;  // main thread only
  if (prepared) return;
  prepared = true;
  ProgressOverlay::setDefaultStyle(ProgressOverlayStyle::dark);
  ProgressOverlay::setMinimumDismissTimeInterval(0.4);
}

void Util::showLoader() { showLoaderBlocking(true, false); }

void Util::showLoaderNonBlocking() { showLoaderBlocking(false, false); }

void Util::showLoaderBlocking(bool blocking, bool delayed) {
  prepareLoader();
  if (ProgressOverlay::isVisible()) return;
  Util& util = sharedUtil();
  if (delayed) {
    // A replaced start is cancelled, not only forgotten: left running it
    // would show a spinner that no hideLoader could cancel any more.
    invalidateHudTimer();
    util.hudTimer_ = WeakTargetTimer::scheduledTimerWithTimeInterval<Util>(
        kDelayedLoaderInterval, timerTarget(),
        [blocking](Util&, WeakTargetTimer&) { blocking ? showLoader() : showLoaderNonBlocking(); },
        platform::base::Any(), false);
    return;
  }
  invalidateHudTimer();
  placeLoader();
  ProgressOverlay::setDefaultMaskType(blocking ? ProgressOverlayMaskType::black : ProgressOverlayMaskType::none);
  ProgressOverlay::show();
}

void Util::showLoaderCompleted() {
  showLoaderCompleted(KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_SAVED", std::nullopt));
}

void Util::showLoaderCompleted(const std::optional<std::string>& status) {
  prepareLoader();
  invalidateHudTimer();
  if (!ProgressOverlay::isVisible()) placeLoader();
  ProgressOverlay::showSuccessWithStatus(status);
}

void Util::showLoaderWithError(const std::optional<std::string>& status) {
  prepareLoader();
  invalidateHudTimer();
  if (!ProgressOverlay::isVisible()) placeLoader();
  ProgressOverlay::showErrorWithStatus(status);
}

void Util::showInfoStatus(const std::optional<std::string>& status) {
  prepareLoader();
  // A notice never holds the screen: the mask a blocking loader left as the
  // default would take every touch until the notice goes.
  ProgressOverlay::setDefaultMaskType(ProgressOverlayMaskType::none);
  if (!ProgressOverlay::isVisible()) placeLoader();
  ProgressOverlay::showInfoWithStatus(status);
}

void Util::showStatus(const std::optional<std::string>& status) {
  prepareLoader();
  if (!ProgressOverlay::isVisible()) placeLoader();
  ProgressOverlay::showWithStatus(status);
}

void Util::hideLoader() {
  prepareLoader();
  invalidateHudTimer();
  ProgressOverlay::dismiss();
}

void Util::invalidateHudTimer() {
  Util& util = sharedUtil();
  if (!util.hudTimer_) return;
  // Taken out of the field first: invalidating may run while the timer fires.
  auto timer = std::move(util.hudTimer_);
  util.hudTimer_.reset();
  timer->invalidate();
}

}  // namespace lumidor
