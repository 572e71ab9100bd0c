/*
 * Assembles the player's bottom bar and links slider, title, times and tabs to one delegate. The
 * constructor creates and places the parts, setBottomBarViewType chooses live or movie, and
 * buildIfNeeded completes the bar once, at the first draw or progress update, so the kind has to
 * be set before that. setContentData stores the dates and duration from which updateProgress, the
 * bookmarks and the seek reports convert between seconds and slider fractions. Events from tabs,
 * slider and title go out through raise, apart from untracked progress changes, which call the
 * delegate directly.
 */
#include "playback/KLPlayerInfoBarBottomView.h"

#include <cmath>
#include <map>

#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLBookmark.h"
#include "pavkit/Pavkit.h"
#include "pavkit/UIView+Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;
using platform::base::Any;

namespace {

// y0 is the height of the title's tab and of the helper tabs, and the line where the full-width
// band begins. tabRise is the sideways reach of a slanted edge, inset the place of its control
// points.
struct BarMetrics {
  double y0, tabRise, inset, titleWidth, sliderInset, sliderTop, sliderHeight, timeWidth, timeHeight, arrow;
};

BarMetrics metrics() {
  if (Pavkit::isPad()) return {45, 60, 30, 340, 110, 95, 26, 90, 30, 22};
  return {25, 40, 20, 200, 64, 52, 20, 56, 18, 14};
}

}  // namespace

// Leaves room for the lowest parts of layoutParts: on a phone the times end at 52 + 10 + 4 + 18 =
// 84 of 90, on a pad at 142 of 150.
double KLPlayerInfoBarBottomView::barHeight() { return Pavkit::isPad() ? 150 : 90; }

KLPlayerInfoBarBottomView::KLPlayerInfoBarBottomView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clearColor());
  setClipsToBounds(true);
  setAccessibilityLabel("info bar");
  const auto m = metrics();
  containerView_ = std::make_shared<View>(bounds());
  containerView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  addSubview(containerView_);
  titleContainerView_ = std::make_shared<KLPlayerInfoBarBottomTitleContainerView>(Rect(0, 2, m.titleWidth, m.y0 + m.sliderTop - m.y0 - 6));
  titleView_ = std::make_shared<KLPlayerInfoBarBottomTitleView>(Rect(0, 2, m.titleWidth, m.sliderTop - 6));
  startTime_ = std::make_shared<KLPlayerInfoBarBottomTimeContainerView>(Rect(0, 0, m.timeWidth, m.timeHeight));
  endTime_ = std::make_shared<KLPlayerInfoBarBottomTimeContainerView>(Rect(0, 0, m.timeWidth, m.timeHeight));
  progressSlider_ = std::make_shared<KLProgressSliderView>(Rect(0, 0, 100, m.sliderHeight));
  leftDashView_ = std::make_shared<View>(Rect(0, 0, 10, 1));
  rigthDashView_ = std::make_shared<View>(Rect(0, 0, 10, 1));
  fromImageView_ = std::make_shared<ImageView>(Rect(0, 0, m.arrow, m.arrow));
  toImageView_ = std::make_shared<ImageView>(Rect(0, 0, m.arrow, m.arrow));
  durationLabel_ = std::make_shared<Label>(Rect(0, 0, m.timeWidth, m.timeHeight));
  // The frames given above are provisional, since layoutParts sets each of them. Parts added later
  // lie on top, so the titles come last. All go into the container, the view that updateBodyMask
  // cuts to the bar's outline.
  for (std::shared_ptr<View> part : std::initializer_list<std::shared_ptr<View>>{
           leftDashView_, rigthDashView_, fromImageView_, toImageView_, durationLabel_, startTime_, endTime_,
           progressSlider_, titleContainerView_, titleView_}) {
    containerView_->addSubview(part);
  }
  layoutParts();
  fromImageView_->setHidden(true);
  toImageView_->setHidden(true);
}

// A part that is still held elsewhere may outlive the bar, so its link back is cut here.
KLPlayerInfoBarBottomView::~KLPlayerInfoBarBottomView() {
  titleContainerView_->setDelegate({});
  titleView_->setDelegate({});
  progressSlider_->setDelegate({});
  for (const auto& helper : helpersArray_) helper->setDelegate({});
}

// Places the parts from the current width and the metrics alone; mask and tabs are left to
// layoutAgain. On a phone bar 667 wide the slider spans 64 to 603, the dashes fill the space on
// both sides, and the end time starts at 607. The clamp keeps a very narrow bar from giving the
// slider a negative width.
void KLPlayerInfoBarBottomView::layoutParts() {
  const auto m = metrics();
  const double W = bounds().width();
  const double sliderWidth = std::max(0.0, W - 2 * m.sliderInset);
  const double sliderY = m.sliderTop;
  titleContainerView_->setFrame(Rect(W / 2 - m.titleWidth / 2, 2, m.titleWidth, m.sliderTop - 8));
  titleView_->setFrame(Rect(W / 2 - m.titleWidth / 2, 2, m.titleWidth, m.sliderTop - 8));
  progressSlider_->setFrame(Rect(m.sliderInset, sliderY, sliderWidth, m.sliderHeight));
  const double mid = sliderY + m.sliderHeight / 2;
  leftDashView_->setFrame(Rect(0, mid - 0.5, m.sliderInset, 1));
  rigthDashView_->setFrame(Rect(m.sliderInset + sliderWidth, mid - 0.5, m.sliderInset, 1));
  startTime_->setFrame(Rect(m.sliderInset - m.timeWidth - 4, mid + 4, m.timeWidth, m.timeHeight));
  endTime_->setFrame(Rect(m.sliderInset + sliderWidth + 4, mid + 4, m.timeWidth, m.timeHeight));
  durationLabel_->setFrame(Rect(m.sliderInset + sliderWidth + 4, mid - m.timeHeight / 2, m.timeWidth, m.timeHeight));
  fromImageView_->setFrame(Rect(8, mid - m.arrow / 2, m.arrow, m.arrow));
  toImageView_->setFrame(Rect(W - 8 - m.arrow, mid - m.arrow / 2, m.arrow, m.arrow));
  // Has to come last: it shifts the frames that were just set.
  if (iphoneXLayout_) p_adoptIphoneX();
}

// The tall notched phone keeps its home indicator's strip free: the slider
// rests on the bottom edge's inset (the dashes go with it), the live arrows
// sit in from the rounded corners.
void KLPlayerInfoBarBottomView::p_adoptIphoneX() {
  const auto m = metrics();
  const double W = bounds().width();
  const double H = bounds().height();
  Rect slider = progressSlider_->frame();
  // Positive lift moves up, negative down. In a bar 90 high the 20-high slider belongs at 54 for
  // live and 60 for movie, so from 52 the lift is -2 or -8. The times and dashes take the same
  // lift to stay level with it.
  const double lift = slider.minY() - (H - (bottomBarViewType_ == KLBottomBarViewTypeLive ? 16 : 10) - slider.height());
  for (const auto& part : std::initializer_list<std::shared_ptr<View>>{progressSlider_, leftDashView_, rigthDashView_,
                                                                       startTime_, endTime_, durationLabel_}) {
    Rect f = part->frame();
    part->setFrame(Rect(f.minX(), f.minY() - lift, f.width(), f.height()));
  }
  if (bottomBarViewType_ == KLBottomBarViewTypeLive) {
    fromImageView_->setFrame(Rect(24, H - 2 - m.arrow, m.arrow, m.arrow));
    toImageView_->setFrame(Rect(W - 24 - m.arrow, H - 2 - m.arrow, m.arrow, m.arrow));
    // The times leave the corners to the arrows: 33 above the slider's foot,
    // 64 in from the edges.
    const double top = progressSlider_->frame().maxY() - 33;
    startTime_->setFrame(Rect(64, top, m.timeWidth, m.timeHeight));
    endTime_->setFrame(Rect(W - 64 - m.timeWidth, top, m.timeWidth, m.timeHeight));
  }
}

// To be called when the bar's size changes. The mask is redrawn only if buildIfNeeded has made it.
// Tabs are counted per side in the order they were added, which gives each the slot it got from
// addHelperType; hidden tabs keep theirs.
void KLPlayerInfoBarBottomView::layoutAgain() {
  layoutParts();
  if (bodyMask_) updateBodyMask();
  // Each tab where it stands among those of its side.
  std::map<long, long> before;
  for (const auto& helper : helpersArray_) {
    const long position = helper->helperPosition();
    helper->setFrame(helperFrame(position, before[position]++));
  }
}

// Shows the title, times and dashes of the chosen kind and hides the rest; a kind that is neither
// live nor movie hides both sets and leaves the slider's type alone. The notched phone needs a new
// layout here because the slider's lift depends on the kind.
void KLPlayerInfoBarBottomView::setBottomBarViewType(std::uint64_t type) {
  bottomBarViewType_ = type;
  if (type == KLBottomBarViewTypeLive || type == KLBottomBarViewTypeMovie) progressSlider_->setType(type);
  const bool live = type == KLBottomBarViewTypeLive;
  titleContainerView_->setHidden(!live);
  startTime_->setHidden(!live);
  endTime_->setHidden(!live);
  leftDashView_->setHidden(!live);
  rigthDashView_->setHidden(!live);
  titleView_->setHidden(type != KLBottomBarViewTypeMovie);
  durationLabel_->setHidden(type != KLBottomBarViewTypeMovie);
  if (Util::isPhoneX()) {
    if (type == KLBottomBarViewTypeLive || type == KLBottomBarViewTypeMovie) {
      iphoneXLayout_ = true;
      layoutParts();
    } else {
      iphoneXLayout_ = false;
      KLLogger::log(2, __func__, __LINE__, "Can't addopt iPhoneX layout fot bottomViewtype: %lu",
                    static_cast<unsigned long>(type));
    }
  }
}

// The bar's outline: a band across the whole width with the title's tab
// rising in its middle; drawn again at each width, so a resized window's bar
// reaches its edges and its tab stays over the title.
void KLPlayerInfoBarBottomView::updateBodyMask() {
  // L and R are set so that the middle of each slant falls on an edge of the title. With a
  // 200-wide title in a phone bar 667 wide, the title spans 233.5 to 433.5, L is 213.5 and R
  // 413.5; the left slant climbs from 211.5 to 253.5 and the right one falls from 413.5 to 455.5.
  const auto m = metrics();
  const double W = bounds().width();
  // The tab is as wide as the kind's title element; a kind without one has none.
  double L = 0, R = 0;
  if (bottomBarViewType_ == KLBottomBarViewTypeLive || bottomBarViewType_ == KLBottomBarViewTypeMovie) {
    const double tw = bottomBarViewType_ == KLBottomBarViewTypeLive ? titleContainerView_->frame().width()
                                                                     : titleView_->frame().width();
    L = W / 2 - tw / 2 - m.inset;
    R = W / 2 + tw / 2 - m.inset;
  }
  const double Y0 = m.y0;
  const double T = m.tabRise;
  const double E = m.inset;
  const double H = bounds().height();
  const bool pad = Pavkit::isPad();
  BezierPath path;
  path.moveToPoint(Point(0, Y0));
  path.addLineToPoint(Point(L - 2, Y0));
  path.addCurveToPoint(Point(L + T, 0), Point(L + E, pad ? 40 : 20), Point(L + E, 5));
  path.addLineToPoint(Point(R, 0));
  path.addCurveToPoint(Point(R + T + 2, Y0), Point(R + E, 5), Point(R + E, pad ? 40 : 20));
  path.addLineToPoint(Point(W, Y0));
  path.addLineToPoint(Point(W, H));
  path.addLineToPoint(Point(0, H));
  path.closePath();
  // The layer is made once and kept; later calls only replace its path.
  if (!bodyMask_) {
    bodyMask_ = ShapeLayer::layer();
    bodyMask_->setFillColor(Color::blackColor());
    containerView_->layer()->setMask(bodyMask_);
  }
  bodyMask_->setPath(path);
}

// Runs once, on the first of drawRect, updateProgress or updateProgressStatusWithType, so progress
// that arrives before the first draw already finds the tabs and the time label. It cannot move to
// the constructor: shared_from_this needs a bar that a shared_ptr already owns.
void KLPlayerInfoBarBottomView::buildIfNeeded() {
  if (!onInit_) return;
  onInit_ = false;
  const bool pad = Pavkit::isPad();
  auto& theme = KLThemeManager::sharedInstance();
  if (bottomBarViewType_ == KLBottomBarViewTypeLive) {
    titleContainerView_->setDelegate(std::dynamic_pointer_cast<KLPlayerInfoBarBottomTitleContainerViewDelegate>(std::static_pointer_cast<KLPlayerInfoBarBottomView>(shared_from_this())));
    titleContainerView_->setTransform(AffineTransform::identity());
    pavkit::view::dashedLineWithColor(*leftDashView_, theme.colorProgress().value_or(Color::whiteColor()));
    pavkit::view::dashedLineWithColor(*rigthDashView_, theme.colorProgressSecondary().value_or(Color::grayColor()));
    // In right-to-left layouts time runs from right to left, so the two icons trade places while
    // the image views stay put.
    fromImageView_->setImage(KLImageHelper::getImageForKey(Pavkit::isRTL() ? "showNextProgramIcon" : "showPreviousProgramIcon"));
    toImageView_->setImage(KLImageHelper::getImageForKey(Pavkit::isRTL() ? "showPreviousProgramIcon" : "showNextProgramIcon"));
    fromImageView_->setHidden(false);
    toImageView_->setHidden(false);
    addHelperType(KLHelperViewTypeSubtitles, Pavkit::isRTL() ? 0 : 1, KLHelperViewActionSubtitles);
  } else if (bottomBarViewType_ == KLBottomBarViewTypeMovie) {
    titleView_->setDelegate(std::dynamic_pointer_cast<KLPlayerInfoBarBottomTitleViewDelegate>(std::static_pointer_cast<KLPlayerInfoBarBottomView>(shared_from_this())));
    // The order of the calls sets the distance from the title: the bookmark tab takes the inner
    // slot, and play/pause, added further down on the same side, the one outside it. Right-to-left
    // layouts swap the sides.
    addHelperType(KLHelperViewTypeBookmark, Pavkit::isRTL() ? 1 : 0, KLHelperViewActionBookmark);
    addHelperType(KLHelperViewTypeSubtitles, Pavkit::isRTL() ? 0 : 1, KLHelperViewActionSubtitles);
    // Must follow the call that adds the tab, since the lookup finds nothing before it.
    setHelperViewEnabled(false, KLHelperViewTypeSubtitles);
    durationLabel_->setFont(theme.fontWithFontSize(2, 0));
    durationLabel_->setTextColor(theme.colorText());
  }
  addHelperType(KLHelperViewTypePlayPause, Pavkit::isRTL() ? 1 : 0, KLHelperViewActionPause);

  updateBodyMask();

  progressSlider_->setDelegate(std::dynamic_pointer_cast<KLProgressSliderViewDelegate>(std::static_pointer_cast<KLPlayerInfoBarBottomView>(shared_from_this())));
  progressSlider_->setMinimumTrackColor(theme.colorProgress().value_or(Color::whiteColor()));
  progressSlider_->setMaximumTrackColor(theme.colorProgressSecondary().value_or(Color::grayColor()));
  progressSlider_->setHandleColor(theme.colorProgress().value_or(Color::whiteColor()));
  progressSlider_->setProgress(0);
  progressSlider_->setProgressHandle(0);

  const Rect slider = progressSlider_->frame();
  // Starts near the slider's left end; later only its centre moves sideways, so the height chosen
  // here stays. It is hidden until a progress type asks for it.
  progressTimeLabel_ = std::make_shared<Label>(Rect(slider.minX() - 14, slider.minY() - (pad ? 5 : 6), 40, pad ? 15 : 10));
  progressTimeLabel_->setTextColor(theme.colorText());
  progressTimeLabel_->setFont(theme.fontWithFontSize(0, 0));
  progressTimeLabel_->setTextAlignment(TextAlignment::center);
  progressTimeLabel_->setAccessibilityLabel("playing position");
  progressTimeLabel_->setHidden(true);
  addSubview(progressTimeLabel_);
  containerView_->setBackgroundColor(theme.colorPlayer());
}

void KLPlayerInfoBarBottomView::drawRect(Rect) { buildIfNeeded(); }

// ---- helper tabs

Rect KLPlayerInfoBarBottomView::helperFrameForPosition(long position) const {
  // The number of tabs already on that side is the index of the next slot, so this has to be asked
  // before the new tab enters helpersArray_.
  return helperFrame(position, helpersCountForPosition(position));
}

// Slots are counted outwards from the title. On a phone a tab is 80 wide but the step is 80 - 40 +
// 1 = 41, so frames overlap while the slanted shapes stay clear of each other. In a bar 667 wide
// with a 200-wide title, the left slots start at 172.5 and 131.5, the right ones at 414.5 and
// 455.5.
Rect KLPlayerInfoBarBottomView::helperFrame(long position, long before) const {
  const auto m = metrics();
  const double W = bottomBarViewType_ == KLBottomBarViewTypeLive ? titleContainerView_->frame().width()
                                                                  : titleView_->frame().width();
  const double n = static_cast<double>(before);
  const float HW = Pavkit::isPad() ? 110.f : 80.f;
  const float step = HW - static_cast<float>(m.tabRise) + 1.f;
  const double barWidth = bounds().width();
  double x = 0;
  if (position == KLHelperViewPositionLeft) {
    x = barWidth / 2 - W / 2 - static_cast<double>(step * static_cast<float>(n + 1)) - m.inset;
  } else if (position == KLHelperViewPositionRight) {
    x = barWidth / 2 + W / 2 + static_cast<double>(step * static_cast<float>(n)) - m.inset + 1;
  }
  return Rect(x, 0, HW, m.y0);
}

void KLPlayerInfoBarBottomView::addHelperType(long type, long position, long action) {
  auto helper = std::make_shared<KLPlayerInfoBarBottomHelperView>(type, position, action);
  helper->setDelegate(std::dynamic_pointer_cast<KLPlayerInfoBarBottomHelperViewDelegate>(std::static_pointer_cast<KLPlayerInfoBarBottomView>(shared_from_this())));
  helper->setFrame(helperFrameForPosition(position));
  // Added to the bar and not to the container, whose mask would cut away what stands beside the
  // title's tab.
  addSubview(helper);
  helpersArray_.push_back(helper);
}

void KLPlayerInfoBarBottomView::removeHelpers() {
  for (const auto& helper : helpersArray_) {
    helper->setDelegate({});
    helper->removeFromSuperview();
  }
}

// Gives the first tab of the type, or null when the bar has none. The setters below then do
// nothing, so a state set before the tabs exist is not remembered.
std::shared_ptr<KLPlayerInfoBarBottomHelperView> KLPlayerInfoBarBottomView::helperViewForType(long type) const {
  for (const auto& helper : helpersArray_) {
    if (helper->helperType() == type) return helper;
  }
  return nullptr;
}

long KLPlayerInfoBarBottomView::helpersCountForPosition(long position) const {
  long n = 0;
  for (const auto& helper : helpersArray_) n += helper->helperPosition() == position;
  return n;
}

void KLPlayerInfoBarBottomView::setHelperViewEnabled(bool enabled, long type) {
  if (auto h = helperViewForType(type)) h->setEnabled(enabled);
}
void KLPlayerInfoBarBottomView::setHelperViewHidden(bool hidden, long type) {
  if (auto h = helperViewForType(type)) h->setHidden(hidden);
}
void KLPlayerInfoBarBottomView::setHelperViewAction(long action, long type) {
  if (auto h = helperViewForType(type)) h->setAction(action);
}
void KLPlayerInfoBarBottomView::resetHelperViewType(long type) {
  if (auto h = helperViewForType(type)) h->resetState();
}

// ---- content and progress

void KLPlayerInfoBarBottomView::setContentData(const KLInfoBarContentData& data, std::uint64_t direction) {
  // Stored first, because the duration text and updateProgress below read it.
  contentData_ = data;
  if (bottomBarViewType_ == KLBottomBarViewTypeLive) {
    // A direction other than 0 slides the new texts in; 0 replaces them in place.
    if (direction != 0) {
      titleContainerView_->scrollInDirection(direction, data.title, data.subtitle);
      startTime_->scrollInDirection(direction, data.startDate);
      endTime_->scrollInDirection(direction, data.endDate);
    } else {
      titleContainerView_->setTitle(data.title, data.subtitle);
      startTime_->setTime(data.startDate);
      endTime_->setTime(data.endDate);
      // With neither date clockProgress gives 1, so the bar fills, and updateProgress can then
      // report the programme's end to the delegate before this method returns.
      if (!data.startDate && !data.endDate) updateProgress(0, KLInfoBarProgressTypeLive);
    }
  } else if (bottomBarViewType_ == KLBottomBarViewTypeMovie) {
    titleView_->setTitle(data.title, data.subtitle, data.isHD);
    durationLabel_->setText(getMovieTimeStringWithOffset(false));
  }
}

double KLPlayerInfoBarBottomView::clockProgress() const {
  // No start counts as long past: a full bar.
  if (!contentData_.startDate) return 1;
  // Without a length the clock has no place on the bar, so it stays empty.
  if (contentData_.duration <= 0) return 0;
  return Util::progressForDate(*contentData_.startDate, contentData_.duration);
}

void KLPlayerInfoBarBottomView::showTimeLabel(bool shown) {
  if (progressTimeLabel_) progressTimeLabel_->setHidden(!shown);
}

// For timeshift, recording and movie, value is a position in seconds: 900 of 3600 puts the handle
// at 0.25. The undefined type takes it as a ready fraction, and live ignores it in favour of the
// clock. The slider keeps two values: progress is the filled part, the handle is where playback
// stands.
void KLPlayerInfoBarBottomView::updateProgress(double value, std::uint64_t type) {
  buildIfNeeded();
  progressType_ = type;
  const double duration = static_cast<double>(contentData_.duration);
  // A duration of 0 gives no position (not an infinite one).
  const double fraction = duration > 0 ? value / duration : 0;
  auto& slider = *progressSlider_;
  const char* logLine = nullptr;
  switch (type) {
    case KLInfoBarProgressTypeUndefined:
      slider.setProgress(value);
      slider.setProgressHandle(value);
      logLine = "UNDEFINED PROGRESS: %f of %f";
      break;
    case KLInfoBarProgressTypeLive:
      showTimeLabel(false);
      slider.setProgress(clockProgress());
      slider.setProgressHandle(clockProgress());
      break;
    case KLInfoBarProgressTypeLivePause:
      showTimeLabel(true);
      // The programme runs on while playback is paused, so the fill grows and the handle stays
      // behind.
      slider.setProgress(clockProgress());
      logLine = "LIVE PAUSE PROGRESS: %f of %f";
      break;
    case KLInfoBarProgressTypeTimeshift:
      showTimeLabel(true);
      slider.setProgress(clockProgress());
      slider.setProgressHandle(fraction);
      break;
    case KLInfoBarProgressTypeTimeshiftPause:
      // Neither slider value is touched: the pause keeps what the last update left.
      showTimeLabel(true);
      logLine = "TIMESHIFT PAUSE PROGRESS: %f of %f";
      break;
    case KLInfoBarProgressTypeRecording:
      showTimeLabel(true);
      slider.setProgress(1);
      slider.setProgressHandle(fraction);
      break;
    case KLInfoBarProgressTypeRecordingPause:
      showTimeLabel(true);
      logLine = "RECORDING PAUSE PROGRESS: %f of %f";
      break;
    case KLInfoBarProgressTypeMovie:
      showTimeLabel(true);
      slider.setProgress(fraction);
      slider.setProgressHandle(fraction);
      break;
    default:
      showTimeLabel(false);
      break;
  }
  if (logLine) KLLogger::logInfo(logLine, slider.progressHandle(), slider.progress());
  // Read back from the slider, since the pause types may have left the handle from an earlier
  // update. Other types than live and movie are logged at the end but not reported.
  if (slider.progressHandle() >= 1) {
    KLLogger::logInfo("Progress did reach 100%%");
    // Told at every update past the end: a roll-on that found nothing yet
    // is tried again at the next one.
    if (type == KLInfoBarProgressTypeLive || type == KLInfoBarProgressTypeMovie) {
      raise(type == KLInfoBarProgressTypeLive ? KLBottomBarViewActionLiveProgramEnded : KLBottomBarViewActionMovieEnded);
    }
  }
}

// Colours the bar by where the programme lies in time: the left dash stands for what came before,
// the right one for what follows. Past fills everything, future empties it. Values are set
// straight on the slider, so the end check of updateProgress is not run for a past programme.
void KLPlayerInfoBarBottomView::updateProgressStatusWithType(std::uint64_t type) {
  buildIfNeeded();
  progressType_ = type;
  auto& theme = KLThemeManager::sharedInstance();
  const Color progress = theme.colorProgress().value_or(Color::whiteColor());
  const Color secondary = theme.colorProgressSecondary().value_or(Color::grayColor());
  switch (type) {
    case KLInfoBarProgressTypeLive:
      // Brings back the choice kept by setProgressHandleHidden, which a future programme
      // overrides.
      progressSlider_->setHandleHidden(progressViewHandleHidden_);
      pavkit::view::dashedLineWithColor(*leftDashView_, progress);
      pavkit::view::dashedLineWithColor(*rigthDashView_, secondary);
      break;
    case KLInfoBarProgressTypePast:
      progressSlider_->setHandleHidden(progressViewHandleHidden_);
      pavkit::view::dashedLineWithColor(*leftDashView_, progress);
      pavkit::view::dashedLineWithColor(*rigthDashView_, progress);
      progressSlider_->setProgress(1);
      progressSlider_->setProgressHandle(1);
      showTimeLabel(false);
      break;
    case KLInfoBarProgressTypeFuture:
      progressSlider_->setHandleHidden(true);
      pavkit::view::dashedLineWithColor(*leftDashView_, secondary);
      pavkit::view::dashedLineWithColor(*rigthDashView_, secondary);
      progressSlider_->setProgress(0);
      progressSlider_->setProgressHandle(0);
      showTimeLabel(false);
      break;
    default:
      break;
  }
}

double KLPlayerInfoBarBottomView::getCurrentHandleProgress() const { return progressSlider_->progressHandle(); }

// Disabling hides the handle without changing the stored choice. Enabling does not show it again;
// that takes setProgressHandleHidden or the next live or past status.
void KLPlayerInfoBarBottomView::setProgressViewEnabled(bool enabled) {
  progressSlider_->setUserInteractionEnabled(enabled);
  if (!enabled) progressSlider_->setHandleHidden(true);
}

void KLPlayerInfoBarBottomView::setProgressHandleHidden(bool hidden) {
  progressViewHandleHidden_ = hidden;
  progressSlider_->setHandleHidden(hidden);
}

// ---- bookmarks and texts

void KLPlayerInfoBarBottomView::addBookmarks(const std::vector<std::shared_ptr<KLBookmark>>& bookmarks) {
  // The list replaces the earlier one, so a repeated call adds no duplicates. Content data has to
  // be set before: without a positive duration no bookmark is placed.
  progressSlider_->removeAllBookmarks();
  const double duration = static_cast<double>(contentData_.duration);
  for (const auto& bookmark : bookmarks) {
    if (!bookmark) continue;
    const float offset = static_cast<float>(bookmark->offset().doubleValue());
    if (offset == 0 || duration <= 0) continue;
    // The slider takes a fraction: an offset of 900 in 3600 seconds sits at 0.25 and is labelled
    // 15:00.
    progressSlider_->addBookmarkWithOffset(offset / duration, getMovieTimeStringForOffset(offset),
                                           static_cast<long>(bookmark->id().intValue()));
  }
}

void KLPlayerInfoBarBottomView::removeBookmarkById(long bookmarkId) { progressSlider_->removeBookmarkById(bookmarkId); }

// On a pad each tab on the left takes off 110 - 58 = 52: with the title at 342 and one tab the
// result is 342 + 30 - 52 = 320. On a phone the tabs do not count, and right-to-left layouts use a
// fixed value.
double KLPlayerInfoBarBottomView::titleContainerViewOffset() const {
  const bool pad = Pavkit::isPad();
  if (Pavkit::isRTL()) return pad ? 60 : 40;
  const long n = helpersCountForPosition(0);
  const double x = titleContainerView_->frame().minX();
  if (pad) return x + 30 - static_cast<double>(110.f * static_cast<float>(n)) + static_cast<double>(58.f * static_cast<float>(n));
  return x + 20 - 2;
}

std::string KLPlayerInfoBarBottomView::getMovieTimeStringWithOffset(bool offset) const {
  const double duration = static_cast<double>(contentData_.duration);
  return getMovieTimeStringForOffset(offset ? getCurrentHandleProgress() * duration : duration);
}

std::string KLPlayerInfoBarBottomView::getMovieTimeStringForOffset(double seconds) {
  // Converting a value that is not finite to int is undefined, so such values and negative ones
  // become 0. Fractions are cut off and hours appear only from 1 up: 125.9 gives 02:05, 3725 gives
  // 1:02:05.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const int minutes = static_cast<int>(std::fmod(seconds, 3600) / 60);
  const int secs = static_cast<int>(std::fmod(seconds, 60));
  const int hours = static_cast<int>(seconds / 3600);
  std::string text = platform::base::format("%02i:%02i", minutes, secs);
  if (hours >= 1) text = platform::base::format("%i:", hours) + text;
  return text;
}

void KLPlayerInfoBarBottomView::updateProgressTimeLabelWithRect(Rect rect) {
  if (!progressTimeLabel_ || progressTimeLabel_->isHidden()) return;
  const Point centre = progressTimeLabel_->center();
  // The rectangle is in the slider's coordinates, so the slider's own left edge is added: a handle
  // at 100, 20 wide, in a slider at 64 centres the label on 174.
  progressTimeLabel_->setCenter(Point(rect.minX() + progressSlider_->frame().minX() + rect.width() / 2, centre.y));
  if (bottomBarViewType_ == KLBottomBarViewTypeMovie) {
    progressTimeLabel_->setText(getMovieTimeStringWithOffset(true));
  } else if (bottomBarViewType_ == KLBottomBarViewTypeLive && progressType_ >= 5 && progressType_ <= 8 &&
             contentData_.startDate) {
    // The handle's fraction becomes a time of day: a programme from 20:00 lasting 3600 seconds
    // shows 20:15 at 0.25.
    const double at = getCurrentHandleProgress() * static_cast<double>(contentData_.duration);
    progressTimeLabel_->setText(Util::sharedUtil().localizedTime(contentData_.startDate->dateByAddingTimeInterval(at)));
  }
}

// ---- reports

void KLPlayerInfoBarBottomView::raise(std::uint64_t action, const Any& value) {
  // An action is dropped when there is no delegate or it does not answer bar actions.
  auto d = delegate();
  if (d && d->answersBottomBarActions()) d->bottomBarViewDidPerformAction(action, value);
}

// The tab reports before it switches its icon, so helperAction is still the one the user tapped.
void KLPlayerInfoBarBottomView::didSelectHelperView(KLPlayerInfoBarBottomHelperView& helper) {
  switch (helper.helperType()) {
    case KLHelperViewTypePlayPause:
      raise(helper.helperAction() == KLHelperViewActionPlay ? KLBottomBarViewActionPlay : KLBottomBarViewActionPause);
      break;
    case KLHelperViewTypeRecord:
      raise(helper.helperAction() == KLHelperViewActionRecord ? KLBottomBarViewActionRecord
                                                              : KLBottomBarViewActionStopRecord);
      break;
    case KLHelperViewTypeTimeshift: raise(KLBottomBarViewActionTimeshift); break;
    case KLHelperViewTypeSubtitles: raise(KLBottomBarViewActionSubtitles); break;
    case KLHelperViewTypeBookmark:
      // The position goes out in whole seconds, with the fraction cut off: 900.7 becomes 900.
      raise(KLBottomBarViewActionAddBookmark,
            Any(static_cast<std::int64_t>(getCurrentHandleProgress() * static_cast<double>(contentData_.duration))));
      break;
    default: break;
  }
}

void KLPlayerInfoBarBottomView::onProgressViewEventType(std::uint64_t event, const Any& value) {
  const double duration = static_cast<double>(contentData_.duration);
  switch (event) {
    case KLProgressSliderEventStarted: raise(KLBottomBarViewActionSeekStarted); break;
    case KLProgressSliderEventHandleMoved:
      // Only a dictionary moves the label, and it must hold all four keys, as the results of find
      // are used directly.
      if (const auto* r = value.getDictionary()) {
        updateProgressTimeLabelWithRect(Rect(r->find("x")->doubleValue(), r->find("y")->doubleValue(),
                                             r->find("width")->doubleValue(), r->find("height")->doubleValue()));
      }
      break;
    case KLProgressSliderEventEnded: {
      const double handle = progressSlider_->progressHandle();
      if (bottomBarViewType_ == KLBottomBarViewTypeLive) {
        // For live, a handle let go level with the end of the filled part means back to the newest
        // point; elsewhere the position goes out in seconds, rounded to float precision.
        if (progressSlider_->progress() == handle) {
          raise(KLBottomBarViewActionSeekToEnd);
        } else {
          raise(KLBottomBarViewActionSeekEnded, Any(static_cast<double>(static_cast<float>(handle * duration))));
        }
      } else if (bottomBarViewType_ == KLBottomBarViewTypeMovie) {
        // A movie has no moving end, so only the full length counts as the end; 0.5 of 5400
        // seconds is reported as 2700.
        if (handle >= 1) {
          raise(KLBottomBarViewActionSeekToEnd);
        } else {
          raise(KLBottomBarViewActionSeekEnded, Any(handle * duration));
        }
      }
      break;
    }
    case KLProgressSliderEventBookmarkSelected: raise(KLBottomBarViewActionBookmarkSelected, value); break;
    case KLProgressSliderEventBookmarkLongPressed: raise(KLBottomBarViewActionBookmarkLongPressed, value); break;
    default: break;
  }
}

void KLPlayerInfoBarBottomView::onProgressChangedWithoutTrackingWithValue(double) {
  // Skips raise and its answersBottomBarActions check. The argument is unused: the position comes
  // from the slider's handle, converted to seconds.
  if (auto d = delegate()) {
    d->bottomBarViewDidChangeProgressWithoutTracking(progressSlider_->progressHandle() *
                                                     static_cast<double>(contentData_.duration));
  }
}

void KLPlayerInfoBarBottomView::didLongPressProgramTitle() { raise(KLBottomBarViewActionTitleLongPressed); }

}  // namespace lumidor
