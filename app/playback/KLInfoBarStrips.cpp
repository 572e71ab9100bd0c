/*
 * Builds the sliding text strips of the player's info bars and cuts the outline of the top bar. A
 * directed change enters a strip through scrollInDirection, which copies the centre text to a side
 * cell, jumps there and then calls the strip's own setter; the setter writes the new text and
 * scrolls back to the centre. With a direction the strip does not know, only the setter's part
 * takes place. The top view turns a channel into a title and an HD flag and chooses between
 * sliding and plain setting. The film title view has no cells and changes the alpha of its labels
 * instead.
 */
#include "playback/KLInfoBarStrips.h"

#include "channeldata/ChannelViewModel.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ShapeLayer.h"
#include "core/KLImageHelper.h"

using pavkit::Pavkit;

namespace lumidor {

using namespace platform::ui;

namespace {

// With user interaction off, the content is moved by setContentOffset calls and not by a finger.
// The programme title strip does not use this helper, because its long press is recognised on the
// scroll view itself.
std::shared_ptr<ScrollView> stripScrollView(Rect bounds) {
  auto scroll = std::make_shared<ScrollView>(bounds);
  scroll->setUserInteractionEnabled(false);
  scroll->setShowsHorizontalScrollIndicator(false);
  scroll->setShowsVerticalScrollIndicator(false);
  scroll->setBackgroundColor(Color::clearColor());
  return scroll;
}

// False while a finger drags the content or while it still coasts after a drag. The setters ask
// this before they scroll back to the middle, so they do not fight a movement in progress; the
// text is set either way.
bool settledForScroll(const ScrollView& scroll) { return !scroll.isDecelerating() && !scroll.isDragging(); }

// A missing time gives an empty string, so the label is cleared instead of keeping the previous
// programme's time.
std::string timeText(const std::optional<platform::base::Date>& time) {
  return time ? Util::sharedUtil().localizedTime(*time) : std::string();
}

}  // namespace

// The hidden state is not carried over, so a caller that wants the copy out of sight must hide it.
// The copy starts exactly on top of its source and needs a frame of its own afterwards.
std::shared_ptr<Label> deepCopyLabel(const Label& label) {
  auto copy = std::make_shared<Label>(label.frame());
  copy->setTextAlignment(label.textAlignment());
  copy->setTextColor(label.textColor());
  copy->setFont(label.font());
  return copy;
}

// ---- time strip

KLPlayerInfoBarBottomTimeContainerView::KLPlayerInfoBarBottomTimeContainerView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clearColor());
  setClipsToBounds(true);
  scrollView_ = stripScrollView(bounds());
  addSubview(scrollView_);
  const double w = bounds().width();
  const double h = bounds().height();
  // The five labels form a cross in a three by three grid; the corners stay empty. For a strip of
  // 100 by 20 the centre sits at (100, 20), left at (0, 20), right at (200, 20), top at (100, 0)
  // and bottom at (100, 40).
  centerLabel_ = std::make_shared<Label>(Rect(w, h, w, h));
  centerLabel_->setTextColor(KLThemeManager::sharedInstance().colorText());
  centerLabel_->setFont(KLThemeManager::sharedInstance().fontWithFontSize(4, 0));
  centerLabel_->setTextAlignment(TextAlignment::center);
  leftLabel_ = deepCopyLabel(*centerLabel_);
  leftLabel_->setFrame(Rect(0, h, w, h));
  rightLabel_ = deepCopyLabel(*centerLabel_);
  rightLabel_->setFrame(Rect(2 * w, h, w, h));
  topLabel_ = deepCopyLabel(*centerLabel_);
  topLabel_->setFrame(Rect(w, 0, w, h));
  bottomLabel_ = deepCopyLabel(*centerLabel_);
  bottomLabel_->setFrame(Rect(w, 2 * h, w, h));
  for (const auto& label : {centerLabel_, leftLabel_, rightLabel_, topLabel_, bottomLabel_}) scrollView_->addSubview(label);
  // Three cells each way make every label's origin a reachable offset. The first jump to the
  // middle is not animated, so the strip does not slide when it first appears.
  scrollView_->setContentSize(Size(3 * w, 3 * h));
  scrollView_->setContentOffset(Point(w, h), false);
}

// The label changes at once; only the scroll back depends on the settled check. When the strip
// already rests in the middle there is no distance to cover and the text is simply replaced.
void KLPlayerInfoBarBottomTimeContainerView::setTime(const std::optional<platform::base::Date>& time) {
  centerLabel_->setText(timeText(time));
  if (settledForScroll(*scrollView_)) {
    scrollView_->setContentOffset(Point(bounds().width(), bounds().height()), true);
  }
}

void KLPlayerInfoBarBottomTimeContainerView::scrollInDirection(std::uint64_t direction,
                                                               const std::optional<platform::base::Date>& time) {
  // The old text must reach the side label before setTime overwrites the centre. In a 100 by 20
  // strip, direction 3 jumps to offset (100, 0) and setTime then animates to (100, 20), which
  // carries the old time out at the top. Direction 0 or a value above 4 leaves side null and skips
  // the jump.
  std::shared_ptr<Label> side;
  switch (direction) {
    case 1: side = rightLabel_; break;
    case 2: side = leftLabel_; break;
    case 3: side = topLabel_; break;
    case 4: side = bottomLabel_; break;
    default: break;
  }
  if (side) {
    side->setText(centerLabel_->text());
    // These labels fill their cells, so a label's origin is also the scroll offset that shows its
    // cell.
    scrollView_->setContentOffset(side->frame().origin, false);
  }
  setTime(time);
}

// ---- programme title strip

KLPlayerInfoBarBottomTitleContainerView::KLPlayerInfoBarBottomTitleContainerView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clearColor());
  setClipsToBounds(true);
  scrollView_ = std::make_shared<ScrollView>(bounds());
  // Scrolling is switched off but user interaction stays on, because the long press recogniser
  // added below needs the touches.
  scrollView_->setScrollEnabled(false);
  scrollView_->setShowsHorizontalScrollIndicator(false);
  scrollView_->setShowsVerticalScrollIndicator(false);
  scrollView_->setBackgroundColor(Color::clearColor());
  addSubview(scrollView_);
  const double W = bounds().width();
  const double H = bounds().height();
  const bool pad = Pavkit::isPad();
  // The row heights are fixed by device and do not follow the view. One cell holds both rows only
  // if the view is at least 70 high on a pad and 40 elsewhere; in a lower view the subtitle
  // reaches into the cell beneath.
  const double Ht = pad ? 40 : 20;
  const double Hs = pad ? 30 : 20;
  auto& theme = KLThemeManager::sharedInstance();
  // Each label keeps 20 free on both sides of its cell, hence the width of W - 40.
  titles_[0] = std::make_shared<Label>(Rect(W + 20, H, W - 40, Ht));
  titles_[0]->setTextColor(theme.colorText());
  titles_[0]->setFont(theme.fontWithFontSize(4, 0));
  titles_[0]->setTextAlignment(TextAlignment::center);
  subtitles_[0] = std::make_shared<Label>(Rect(W + 20, H + Ht, W - 40, Hs));
  subtitles_[0]->setTextColor(theme.colorText());
  subtitles_[0]->setFont(theme.fontWithFontSize(1, 0));
  subtitles_[0]->setTextAlignment(TextAlignment::center);
  // Right, left, top, bottom: the side cell's origin.
  const Point origins[5] = {Point(W, H), Point(2 * W, H), Point(0, H), Point(W, 0), Point(W, 2 * H)};
  for (int cell = 1; cell < 5; ++cell) {
    titles_[cell] = deepCopyLabel(*titles_[0]);
    subtitles_[cell] = deepCopyLabel(*subtitles_[0]);
    titles_[cell]->setFrame(Rect(origins[cell].x + 20, origins[cell].y, W - 40, Ht));
    subtitles_[cell]->setFrame(Rect(origins[cell].x + 20, origins[cell].y + Ht, W - 40, Hs));
    // Side pairs stay hidden until disableLabelsForDirection brings out the one a change needs.
    titles_[cell]->setHidden(true);
    subtitles_[cell]->setHidden(true);
  }
  for (int cell = 0; cell < 5; ++cell) {
    scrollView_->addSubview(titles_[cell]);
    scrollView_->addSubview(subtitles_[cell]);
  }
  scrollView_->setContentSize(Size(3 * W, 3 * H));
  scrollView_->setContentOffset(Point(W, H), false);
  auto press = std::make_shared<LongPressGestureRecognizer>(this, [this](GestureRecognizer& r) {
    // A long press passes through several states; reacting to the first alone reports one hold
    // once. The delegate is held weakly, so a press after it has gone does nothing.
    if (r.state() != GestureRecognizerState::began) return;
    if (auto d = delegate_.lock()) d->didLongPressProgramTitle();
  });
  press->setNumberOfTouchesRequired(1);
  scrollView_->addGestureRecognizer(press);
  setAccessibilityLabel("programme title");
}

KLPlayerInfoBarBottomTitleContainerView::~KLPlayerInfoBarBottomTitleContainerView() {
  // The recogniser calls back into this view: it goes with it.
  const auto recognizers = scrollView_->gestureRecognizers();
  // The loop runs over a copy of the list, so removing recognisers from the view does not disturb
  // the iteration.
  for (const auto& recognizer : recognizers) scrollView_->removeGestureRecognizer(recognizer);
}

// The direction is also the array index. Values outside 1 to 4 fall back to the middle pair, so 0
// or 7 returns titles_[0] and the index stays within the array.
const std::shared_ptr<Label>& KLPlayerInfoBarBottomTitleContainerView::programTitleForDirection(std::uint64_t direction) const {
  return titles_[direction >= 1 && direction <= 4 ? direction : 0];
}

const std::shared_ptr<Label>& KLPlayerInfoBarBottomTitleContainerView::programSubtitleForDirection(std::uint64_t direction) const {
  return subtitles_[direction >= 1 && direction <= 4 ? direction : 0];
}

void KLPlayerInfoBarBottomTitleContainerView::setTitle(const std::string& title, const std::string& subtitle) {
  titles_[0]->setText(title);
  subtitles_[0]->setText(subtitle);
  if (settledForScroll(*scrollView_)) scrollView_->setContentOffset(Point(bounds().width(), bounds().height()), true);
}

void KLPlayerInfoBarBottomTitleContainerView::disableLabelsForDirection(std::uint64_t direction) {
  if (direction < 1 || direction > 4) return;
  // The loop starts at 1, so the middle pair is never hidden here. Direction 2 shows cell 2 and
  // hides 1, 3 and 4, whose labels may still hold text from earlier changes. The shown pair stays
  // visible after the slide, until another direction replaces it.
  for (std::uint64_t cell = 1; cell < 5; ++cell) {
    titles_[cell]->setHidden(cell != direction);
    subtitles_[cell]->setHidden(cell != direction);
  }
}

void KLPlayerInfoBarBottomTitleContainerView::scrollInDirection(std::uint64_t direction, const std::string& title,
                                                                const std::string& subtitle) {
  disableLabelsForDirection(direction);
  if (direction >= 1 && direction <= 4) {
    const double W = bounds().width();
    const double H = bounds().height();
    // The offsets are cell origins, not label origins: the labels are inset by 20, so scrolling to
    // a label's frame would stop 20 too far right. The order must match the origins in the
    // constructor. In a 300 by 40 view, direction 2 jumps to (0, 40) and setTitle slides back to
    // (300, 40).
    const Point cells[5] = {Point(W, H), Point(2 * W, H), Point(0, H), Point(W, 0), Point(W, 2 * H)};
    titles_[direction]->setText(titles_[0]->text());
    subtitles_[direction]->setText(subtitles_[0]->text());
    scrollView_->setContentOffset(cells[direction], false);
  }
  setTitle(title, subtitle);
}

// ---- film title view

KLPlayerInfoBarBottomTitleView::KLPlayerInfoBarBottomTitleView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clearColor());
  setClipsToBounds(true);
  auto& theme = KLThemeManager::sharedInstance();
  const double w = bounds().width();
  const double h = bounds().height();
  // The title takes the upper 60 percent and the subtitle the rest, short of a corner kept for the
  // badge. At 300 by 50 the title is 300 by 30, the subtitle 260 by 20, and the badge spans x 265
  // to 295, leaving 5 on either side.
  titleLabel_ = std::make_shared<Label>(Rect(0, 0, w, h * 0.6));
  titleLabel_->setTextColor(theme.colorText());
  titleLabel_->setFont(theme.fontWithFontSize(4, 0));
  titleLabel_->setTextAlignment(TextAlignment::center);
  subtitleLabel_ = std::make_shared<Label>(Rect(0, h * 0.6, w - h * 0.8, h * 0.4));
  subtitleLabel_->setTextColor(theme.colorText());
  subtitleLabel_->setFont(theme.fontWithFontSize(2, 0));
  subtitleLabel_->setTextAlignment(TextAlignment::center);
  hdImageView_ = std::make_shared<ImageView>(Rect(w - h * 0.7, h * 0.62, h * 0.6, h * 0.34));
  hdImageView_->setImage(KLImageHelper::getImageForKey("channelHDIcon"));
  hdImageView_->setContentMode(ContentMode::scaleAspectFit);
  addSubview(titleLabel_);
  addSubview(subtitleLabel_);
  addSubview(hdImageView_);
  auto press = std::make_shared<LongPressGestureRecognizer>(this, [this](GestureRecognizer& r) {
    if (r.state() != GestureRecognizerState::began) return;
    if (auto d = delegate_.lock()) d->didLongPressProgramTitle();
  });
  addGestureRecognizer(press);
}

// Only the two labels change their alpha; the HD badge appears or disappears without a fade.
void KLPlayerInfoBarBottomTitleView::setTitle(const std::string& title, const std::string& subtitle, bool isHD) {
  View::animateWithDuration(0.3, [this] {
    titleLabel_->setAlpha(0);
    subtitleLabel_->setAlpha(0);
  });
  titleLabel_->setText(title);
  subtitleLabel_->setText(subtitle);
  hdImageView_->setHidden(!isHD);
  View::animateWithDuration(0.3, [this] {
    titleLabel_->setAlpha(1);
    subtitleLabel_->setAlpha(1);
  });
}

// ---- channel title strip

KLPlayerInfoBarTopTitleContainerView::KLPlayerInfoBarTopTitleContainerView(Rect frame) : View(frame) {
  setBackgroundColor(Color::clearColor());
  setClipsToBounds(true);
  scrollView_ = stripScrollView(bounds());
  addSubview(scrollView_);
  const bool phone = Pavkit::isPhone();
  const double B = phone ? 25 : 30;
  const double badgeHeight = phone ? 17 : 20;
  const double W = bounds().width();
  const double H = bounds().height();
  auto& theme = KLThemeManager::sharedInstance();
  // Title and badge share the row and swap sides for right-to-left layouts. On a phone with W =
  // 240 the title spans 20 to 190 and the badge 190 to 215; right to left, the badge spans 20 to
  // 45 and the title 45 to 215.
  channelTitleCenter_ = std::make_shared<Label>(Rect(Pavkit::isRTL() ? B + 20 : 20, H + 2.5, W - 70, H - 5));
  channelTitleCenter_->setTextColor(theme.colorText());
  channelTitleCenter_->setFont(theme.fontWithFontSize(5, 0));
  channelTitleCenter_->setTextAlignment(TextAlignment::center);
  const double badgeX = Pavkit::isRTL() ? 20 : channelTitleCenter_->frame().maxX();
  auto badge = [&](double y) {
    auto view = std::make_shared<ImageView>(Rect(badgeX, y, B, badgeHeight));
    view->setImage(KLImageHelper::getImageForKey("channelHDIcon"));
    view->setContentMode(ContentMode::scaleAspectFit);
    return view;
  };
  isChannelHDCenter_ = badge(H + 7.5);
  channelTitleTop_ = deepCopyLabel(*channelTitleCenter_);
  channelTitleTop_->setFrame(Rect(channelTitleCenter_->frame().minX(), 5, W - 70, H - 5));
  isChannelHDTop_ = badge(H / 2 - 10);
  // The side badges stay hidden until scrollInDirection copies the centre badge's state to them.
  isChannelHDTop_->setHidden(true);
  channelTitleBottom_ = deepCopyLabel(*channelTitleCenter_);
  channelTitleBottom_->setFrame(Rect(channelTitleCenter_->frame().minX(), 2 * H + 5, W - 70, H - 5));
  isChannelHDBottom_ = badge(2 * H + H / 2 - 10);
  isChannelHDBottom_->setHidden(true);
  // Labels and image views have different pointer types, so the list names the common View type
  // explicitly.
  for (std::shared_ptr<View> v : std::initializer_list<std::shared_ptr<View>>{
           channelTitleCenter_, isChannelHDCenter_, channelTitleTop_, isChannelHDTop_, channelTitleBottom_, isChannelHDBottom_}) {
    scrollView_->addSubview(v);
  }
  // This strip is one cell wide and three high, as it slides only up or down; its middle is at (0,
  // H).
  scrollView_->setContentSize(Size(W, 3 * H));
  scrollView_->setContentOffset(Point(0, H), false);
  setAccessibilityLabel("channel title");
}

void KLPlayerInfoBarTopTitleContainerView::setTitle(const std::string& title, bool isHD, bool animated) {
  channelTitleCenter_->setText(title);
  isChannelHDCenter_->setHidden(!isHD);
  if (settledForScroll(*scrollView_)) scrollView_->setContentOffset(Point(0, bounds().height()), animated);
}

void KLPlayerInfoBarTopTitleContainerView::scrollInDirection(std::uint64_t direction, const std::string& title,
                                                             bool isHD) {
  // Directions 1 and 2 have no cell here and just replace the text. With a height of 44, direction
  // 3 jumps to offset 0 and direction 4 to 88, and setTitle then slides to 44. The badge state
  // travels with the old title, so both must be copied before setTitle changes the centre.
  if (direction == 3 || direction == 4) {
    auto& label = direction == 3 ? channelTitleTop_ : channelTitleBottom_;
    auto& badge = direction == 3 ? isChannelHDTop_ : isChannelHDBottom_;
    label->setText(channelTitleCenter_->text());
    badge->setHidden(isChannelHDCenter_->isHidden());
    scrollView_->setContentOffset(Point(0, direction == 3 ? 0 : 2 * bounds().height()), false);
  }
  setTitle(title, isHD, true);
}

// ---- top bar

KLPlayerInfoBarTopView::KLPlayerInfoBarTopView(Rect frame) : View(frame) {
  setBackgroundColor(KLThemeManager::sharedInstance().colorPlayer());
  setClipsToBounds(true);
  // This width also fixes the tab's width, since drawRect measures the container.
  const double tw = Pavkit::isPad() ? 360 : 240;
  titleContainerView_ = std::make_shared<KLPlayerInfoBarTopTitleContainerView>(
      Rect(frame.width() / 2 - tw / 2, 0, tw, frame.height()));
  titleContainerView_->setBackgroundColor(Color::clearColor());
  addSubview(titleContainerView_);
}

void KLPlayerInfoBarTopView::layoutSubviews() {
  auto f = titleContainerView_->frame();
  // The container keeps its width, is centred again and takes the bar's new height.
  titleContainerView_->setFrame(Rect(bounds().width() / 2 - f.width() / 2, 0, f.width(), bounds().height()));
  drawRect(bounds());  // the shape follows the size
}

void KLPlayerInfoBarTopView::setChannel(const std::shared_ptr<KLUserChannel>& channel, std::uint64_t direction) {
  std::string title;
  bool hd = false;
  // Without a channel the title is empty and the badge hidden, which clears the bar. Number 12
  // with the name News becomes "12. News"; a channel without a name keeps its number and the dot.
  if (channel) {
    auto model = ChannelViewModel::initWithChannel(channel);
    title = platform::base::format("%@. %@", model->channelNumber(), channel->name().value_or(""));
    hd = channel->isHD();
  }
  if (direction != 0) {
    titleContainerView_->scrollInDirection(direction, title, hd);
  } else {
    titleContainerView_->setTitle(title, hd, false);
  }
}

// Draws nothing itself: it only sets the mask's path from the current bounds, which is why
// layoutSubviews can call it directly. The argument is ignored.
void KLPlayerInfoBarTopView::drawRect(Rect) {
  const double G = Pavkit::isPad() ? 80 : 50;
  const double W = bounds().width();
  const double H = bounds().height();
  const double TW = titleContainerView_->frame().width();
  // R and L place the slopes so that their midpoints lie on the container's edges. With W = 400,
  // TW = 240 and G = 50, R is 345 and L is 105: the right slope runs from x 345 to 295, the left
  // from 105 to 55, and the flat bottom is 190 wide.
  const double R = W / 2 + TW / 2 + G / 2;
  const double L = W / 2 - TW / 2 + G / 2;
  // The two fractions add up to 1, which makes the left slope the mirror image of the right one.
  // Changing one alone makes the tab lopsided.
  const float a = 0.65f;
  const float b = 0.35f;
  BezierPath path;
  path.moveToPoint(Point(0, 0));
  path.addLineToPoint(Point(W, 0));
  path.addLineToPoint(Point(W, 4));
  path.addLineToPoint(Point(R, 4));
  path.addCurveToPoint(Point(R - G, H), Point(R - a * G, 7), Point(R - b * G, H - 5));
  path.addLineToPoint(Point(L, H));
  path.addCurveToPoint(Point(L - G, 4), Point(L - a * G, H - 5), Point(L - b * G, 7));
  path.addLineToPoint(Point(0, 4));
  path.closePath();
  // The mask layer is made once and later calls only replace its path. A mask works by opacity, so
  // the black fill is never seen; it just has to be opaque.
  if (!mask_) {
    mask_ = ShapeLayer::layer();
    mask_->setFillColor(Color::blackColor());
    layer()->setMask(mask_);
  }
  mask_->setPath(path);
}

}  // namespace lumidor
