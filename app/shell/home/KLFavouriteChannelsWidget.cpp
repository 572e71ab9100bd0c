/*
 * Builds and feeds a sideways row of two-part cards, one for each favourite channel record. A card
 * lays out its views once, when constructed; viewForItemAtIndex then fills it from the record at
 * an index and may get the same card back later for another record. A five-second timer moves the
 * progress bands of the visible cards. When a programme has ended, the timer is stopped and the
 * delegate is asked for data, and setWidgetData starts a timer again. Taps and long presses also
 * go out through the delegate, after a check that it answers that operation.
 */
#include "shell/KLShellText.h"
#include "shell/home/KLFavouriteChannelsWidget.h"

#include <algorithm>
#include <cmath>

#include "channeldata/KLUserChannel.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "middleware/records/KLFavouriteChannel.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/NSString+Pavkit.h"
#include "pavkit/Pavkit.h"
#include "pavkit/UIView+Pavkit.h"
#include "platform/components/ProgressBar.h"
#include "platform/components/WeakTargetTimer.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ShapeLayer.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
namespace components = platform::components;
using pavkit::Pavkit;

namespace {

// Font and text colour are taken from the theme once, when the label is made. Size and weight are
// passed on to the theme, which picks the font; the cards here use sizes 1 and 2 with weights 2
// and 4.
std::shared_ptr<ui::Label> makeCardLabel(ui::Rect frame, std::uint64_t size, std::uint64_t weight,
                                     ui::TextAlignment alignment) {
  auto& theme = KLThemeManager::sharedInstance();
  auto label = std::make_shared<ui::Label>(frame);
  label->setFont(theme.fontWithFontSize(size, weight));
  label->setTextColor(theme.colorText());
  label->setTextAlignment(alignment);
  return label;
}

// The width a text takes in a label's font within a box.
double cardTextWidth(const std::string& text, const ui::Label& label, ui::Size box) {
  return pavkit::string::textSizeWithFont(text, label.font().get(), box).width;
}

}  // namespace

// ---- the card ----

KLFavouriteChannelsWidgetItem::KLFavouriteChannelsWidgetItem(ui::Rect frame) : KLWidgetItem(frame) { setLayout(); }

// Runs once from the constructor, so all frames come from the card's size at that moment; later
// only the channel bubble is resized. The order of the addSubview calls matters, because later
// views lie over earlier ones: the next programme's container has to cover the ends of the cover
// and the progress band. In a right-to-left layout each position is mirrored by hand.
void KLFavouriteChannelsWidgetItem::setLayout() {
  setClipsToBounds(true);
  setAccessibilityLabel("favourite channels widget item");
  auto& theme = KLThemeManager::sharedInstance();
  const bool pad = Pavkit::isPad();
  const bool rtl = Pavkit::isRTL();
  const double W = bounds().size.width, H = bounds().size.height;
  // The slope of the cut between the two halves, which climbs the full height H over a quarter of
  // the width. With W = 400 and H = 160 it is 160 / 100 = 1.6.
  const double t = std::tan(std::atan(H / (W * 0.25)));
  // How far the cut leans sideways over the full height, rounded down, plus 2 points so that the
  // cover reaches under the container's edge and leaves no gap. With W = 402 that is 100 + 2 =
  // 102, and the cover is 201 + 102 = 303 wide.
  const double run = std::floor(H / t) + 2;
  const auto natural = ui::TextAlignment::natural;

  const double imageWidth = W / 2 + run;
  currentChannelImageView = std::make_shared<ui::ImageView>(ui::Rect{rtl ? W - imageWidth : 0, 0, imageWidth, H});
  currentChannelImageView->setContentMode(ui::ContentMode::scaleAspectFill);
  currentChannelImageView->setClipsToBounds(true);
  addSubview(currentChannelImageView);

  const double progressHeight = pad ? 45 : 30;
  // Wide enough for the band's top edge to meet the cut. With W = 400, H = 160 and a band 30 high,
  // the cut is 30 / 1.6 = 18.75 past the middle there, so the band is 218.75 wide; the corner
  // below the cut is hidden by the container added later.
  const double progressWidth = progressHeight / t + W / 2;
  progressView = std::make_shared<components::ProgressBar>(
      ui::Rect{rtl ? W - progressWidth : 0, H - progressHeight, progressWidth, progressHeight});
  progressView->setRightToLeft(rtl);
  progressView->setProgressTintColor(theme.colorProgress());
  progressView->setTrackTintColor(ui::Color::colorWithWhite(0, 0.4));
  progressView->setProgress(0);
  addSubview(progressView);

  const double titleWidth = W / 2 - 5;
  // The title and subtitle lie inside the progress band, starting 3 points below its top. On a
  // phone they use 3 + 15 + 8 = 26 of its 30 points, on a pad 3 + 22 + 14 = 39 of 45, so a change
  // to one height has to be checked against the others.
  const double titleY = progressView->frame().origin.y + 3;
  const double titleHeight = pad ? 22 : 15, subtitleHeight = pad ? 14 : 8;
  currentChannelTitleLabel =
      makeCardLabel({rtl ? W - titleWidth - 5 : 5, titleY, titleWidth, titleHeight}, 2, 2, natural);
  addSubview(currentChannelTitleLabel);
  currentChannelSubtitleLabel =
      makeCardLabel({rtl ? W - titleWidth - 5 : 5, titleY + titleHeight, titleWidth, subtitleHeight}, 1, 2, natural);
  addSubview(currentChannelSubtitleLabel);

  const double bubbleWidth = pad ? 50 : 20, bubbleHeight = pad ? 38 : 25;
  currentChannelBubbleView = std::make_shared<ui::View>(
      ui::Rect{rtl ? W - bubbleWidth : 0, (H - bubbleHeight) / 2, bubbleWidth, bubbleHeight});
  currentChannelBubbleView->setBackgroundColor(theme.colorMetaRibbon());
  addSubview(currentChannelBubbleView);
  const double nameHeight = pad ? 21 : 14, timeHeight = pad ? 14 : 8;
  // The label is 20 narrower than the bubble, with 5 on the side of the card's edge and 15 on the
  // rounded side. On a phone it starts with a width of 0 and depends on the flexible width to grow
  // with the bubble when a record is shown.
  currentChannelNameLabel = makeCardLabel({rtl ? 15.0 : 5.0, 0, bubbleWidth - 20, nameHeight}, 1, 2, natural);
  currentChannelNameLabel->setBackgroundColor(ui::Color::clearColor());
  currentChannelNameLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  currentChannelBubbleView->addSubview(currentChannelNameLabel);
  currentChannelTimeLabel = makeCardLabel({rtl ? 15.0 : 5.0, nameHeight, bubbleWidth - 20, timeHeight}, 1, 4, natural);
  currentChannelTimeLabel->setBackgroundColor(ui::Color::clearColor());
  currentChannelTimeLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  currentChannelBubbleView->addSubview(currentChannelTimeLabel);

  const double cw = W / 2;
  nextChannelContainerView = std::make_shared<ui::View>(ui::Rect{rtl ? 0 : W / 2, 0, cw, H});
  nextChannelContainerView->setBackgroundColor(ui::Color::blackColor());
  nextChannelContainerView->setClipsToBounds(true);
  // The mask's outline in the container's own coordinates. Left to right, the cut runs from the
  // middle of the top edge to the bottom left corner, a lean of cw / 2, which is the same quarter
  // of the card that the slope above uses. Changing one without the other would pull the cover and
  // band away from the cut.
  ui::BezierPath slant;
  if (rtl) {
    slant.moveToPoint({0, 0});
    slant.addLineToPoint({cw / 2, 0});
    slant.addLineToPoint({cw, H});
    slant.addLineToPoint({0, H});
  } else {
    slant.moveToPoint({cw / 2, 0});
    slant.addLineToPoint({cw, 0});
    slant.addLineToPoint({cw, H});
    slant.addLineToPoint({0, H});
  }
  slant.closePath();
  auto mask = std::make_shared<ui::ShapeLayer>();
  mask->setPath(slant);
  nextChannelContainerView->layer()->setMask(mask);
  addSubview(nextChannelContainerView);
  nextChannelImageView = std::make_shared<ui::ImageView>(nextChannelContainerView->bounds());
  nextChannelImageView->setContentMode(ui::ContentMode::scaleAspectFill);
  nextChannelContainerView->addSubview(nextChannelImageView);
  // Goes in after the image and before the labels, so it darkens the cover but not the text.
  auto overlay = std::make_shared<ui::View>(nextChannelContainerView->bounds());
  overlay->setBackgroundColor(ui::Color::colorWithWhite(0, 0.75));
  nextChannelContainerView->addSubview(overlay);
  const auto nextAlignment = rtl ? ui::TextAlignment::left : ui::TextAlignment::right;
  nextChannelTitleLabel = makeCardLabel({rtl ? 5.0 : 20.0, titleY, cw - 25, titleHeight}, 2, 2, nextAlignment);
  nextChannelContainerView->addSubview(nextChannelTitleLabel);
  nextChannelSubtitleLabel =
      makeCardLabel({rtl ? 5.0 : 20.0, titleY + titleHeight, cw - 25, subtitleHeight}, 1, 2, nextAlignment);
  nextChannelContainerView->addSubview(nextChannelSubtitleLabel);

  const double nextWidth = pad ? 80 : 55;
  const double containerX = nextChannelContainerView->frame().origin.x;
  // Centres the bubble on the cut at half height, which is cw / 4 into the container, or cw * 3 /
  // 4 when mirrored, where the container starts at 0. With W = 400 on a phone, x is 200 + 50 -
  // 27.5 = 222.5.
  const double nextX = rtl ? cw * 3 / 4 - nextWidth / 2 : containerX + cw / 4 - nextWidth / 2;
  nextChannelBubbleView = std::make_shared<ui::View>(ui::Rect{nextX, (H - bubbleHeight) / 2, nextWidth, bubbleHeight});
  nextChannelBubbleView->setBackgroundColor(theme.colorMetaRibbonSecondary());
  pavkit::view::maskRoundCorners(*nextChannelBubbleView, ui::RectCornerAllCorners, bubbleHeight / 2);
  // Added to the card and not to the container, whose mask would cut off the half of the bubble
  // that lies across the slant.
  addSubview(nextChannelBubbleView);
  nextChannelNameLabel = makeCardLabel({0, 0, nextWidth, nameHeight}, 1, 2, ui::TextAlignment::center);
  nextChannelNameLabel->setBackgroundColor(ui::Color::clearColor());
  // This text is the same for every record, so it is set here once and left alone when a card is
  // reused.
  nextChannelNameLabel->setText(shellText("RAZIV_DASHBOARD_NEXT_PROGRAM"));
  nextChannelBubbleView->addSubview(nextChannelNameLabel);
  nextChannelTimeLabel = makeCardLabel({0, nameHeight, nextWidth, timeHeight}, 1, 4, ui::TextAlignment::center);
  nextChannelTimeLabel->setBackgroundColor(ui::Color::clearColor());
  nextChannelBubbleView->addSubview(nextChannelTimeLabel);
}

// ---- the widget ----

KLFavouriteChannelsWidget::KLFavouriteChannelsWidget() {
  setAccessibilityLabel("widget favourite channels");
  setWidgetWidth(1);
  setWidgetHeight(Pavkit::isPad() ? 280 : 160);
  setScrollable(true);
  setContentPadding(Pavkit::isPad() ? 20 : 10);
  isRTL_ = Pavkit::isRTL();
}

// The timer starts after the base class has set up its structure. The later call from
// setWidgetData then finds it running and adds no second one.
void KLFavouriteChannelsWidget::setStructure() {
  KLWidget::setStructure();
  activateRefreshTimer();
}

void KLFavouriteChannelsWidget::setWidgetData(Any data) {
  KLWidget::setWidgetData(std::move(data));
  // New programmes move again: the refresh stopped when one in view ended.
  activateRefreshTimer();
}

void KLFavouriteChannelsWidget::noDataAvailable() {
  KLWidget::noDataAvailable();
  showNoContentMessage(shellText("RAZIV_DASHBOARD_NO_FAVOURITES"));
}

void KLFavouriteChannelsWidget::loadFailed() {
  KLWidget::loadFailed();
  showNoContentMessage(shellText("RAZIV_GENERAL_ERROR"));
}

void KLFavouriteChannelsWidget::activateRefreshTimer() {
  // A timer stopped at a programme's end counts as none.
  if (refreshTimer() && refreshTimer()->isValid()) return;
  auto self = std::static_pointer_cast<KLFavouriteChannelsWidget>(selfWidget());
  setRefreshTimer(components::WeakTargetTimer::scheduledTimerWithTimeInterval<KLFavouriteChannelsWidget>(
      5, self, [](KLFavouriteChannelsWidget& widget, components::WeakTargetTimer&) { widget.updateProgress(); }, {},
      true));
}

// The swipe view's item index, not the position among the visible views, selects the record. Views
// without a matching record are passed over, as the index can be negative or beyond the current
// records.
void KLFavouriteChannelsWidget::updateProgress() {
  if (!swipeView()) return;
  auto swipe = swipeView();
  for (const auto& view : swipe->visibleItemViews()) {
    const long index = swipe->indexOfItemView(view.get());
    if (index < 0 || static_cast<std::size_t>(index) >= recordCount()) continue;
    auto card = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(view);
    auto record = recordAt<KLFavouriteChannel>(static_cast<std::size_t>(index));
    if (card && record && card->progressView) updateProgress(*card->progressView, record->currentProgram());
  }
}

// Below 1 the progress is drawn, so 0.4 simply moves the band. From 1 on the band stays where it
// is, the timer stops and new data is requested. viewForItemAtIndex calls this too, so merely
// showing a card whose programme has ended can make that request. Without a programme or a timer
// nothing happens.
void KLFavouriteChannelsWidget::updateProgress(components::ProgressBar& progressView,
                                               const std::shared_ptr<KLProgram>& forProgram) {
  if (!forProgram || !refreshTimer()) return;
  const double progress = forProgram->currentProgress();
  if (progress < 1) {
    progressView.setProgress(progress);
    return;
  }
  // Stopped before the delegate is asked, so the request is not repeated every five seconds. The
  // order also matters if the delegate sets new data at once: activateRefreshTimer would find the
  // old timer still valid and start none, and stopping it afterwards would leave the row without a
  // refresh.
  refreshTimer()->invalidate();
  if (auto delegate = delegateAnswering(KLWidgetDelegate::Operation::widgetDidRequestDataUpdate)) {
    delegate->widgetDidRequestDataUpdate(*this);
  }
}

// The index counts within the visible views and is not a record index: if those are the cards of
// records 3 and 4, in that order, 0 gives the card of record 3.
std::shared_ptr<ui::View> KLFavouriteChannelsWidget::getViewForIndex(long index) const {
  if (!swipeView() || index < 0) return nullptr;
  auto visible = swipeView()->visibleItemViews();
  if (static_cast<std::size_t>(index) >= visible.size()) return nullptr;
  return visible[static_cast<std::size_t>(index)];
}

// Whatever an earlier record left on a reused card stays until it is overwritten, which is why the
// branches below set empty texts and a zero progress explicitly.
std::shared_ptr<ui::View> KLFavouriteChannelsWidget::viewForItemAtIndex(components::SwipeView& swipeView, long index,
                                                                        std::shared_ptr<ui::View> reusingView) {
  auto card = std::dynamic_pointer_cast<KLFavouriteChannelsWidgetItem>(reusingView);
  const ui::Size itemSize = swipeViewItemSize(swipeView).value_or(ui::Size{});
  if (!card) {
    card = std::make_shared<KLFavouriteChannelsWidgetItem>(ui::Rect{20, 0, itemSize.width - 10, itemSize.height});
    // Added only when a card is created, at the very back; doing it on each call would pile up
    // backdrops on reused cards.
    auto backdrop = std::make_shared<ui::View>(card->bounds());
    backdrop->setBackgroundColor(ui::Color::darkGrayColor());
    card->insertSubviewAtIndex(backdrop, 0);
  }
  // An index without a record still yields a card, returned before any text or handler is set on
  // it.
  if (index < 0 || static_cast<std::size_t>(index) >= recordCount()) return card;
  auto record = recordAt<KLFavouriteChannel>(static_cast<std::size_t>(index));
  if (!record) return card;
  auto channel = record->channel();
  const Any channelId = channel ? channel->id() : Any();
  // The handlers live on the card, which is shown inside this widget, so they hold the widget
  // weakly; a strong pointer could keep both alive through each other.
  std::weak_ptr<KLFavouriteChannelsWidget> weak = std::static_pointer_cast<KLFavouriteChannelsWidget>(selfWidget());
  // Set on each call so that a reused card acts for its new record. The tap keeps the index and
  // looks the record up when it happens, while the long press keeps the channel id read now.
  card->setOnSelect([weak, index](bool) {
    auto widget = weak.lock();
    if (widget && widget->swipeView()) widget->didSelectItemAtIndex(*widget->swipeView(), index);
  });
  card->setOnLongPress([weak, channelId] {
    auto widget = weak.lock();
    if (!widget) return;
    if (auto delegate = widget->delegateAnswering(KLWidgetDelegate::Operation::didLongPressedWidget)) {
      delegate->didLongPressedWidget(*widget, channelId);
    }
  });

  auto current = record->currentProgram();
  auto viewModel = current ? ProgramViewModel::initWithProgram(current) : nullptr;
  card->currentChannelNameLabel->setText(channel ? channel->name().value_or("") : "");

  // The bubble fits the channel's name and the start time.
  const bool pad = Pavkit::isPad();
  // Limits the measured text to 110 points on a phone or 170 on a pad, and to two lines of the
  // name. The name must already be in its label, since the text is read back from there.
  const ui::Size box{pad ? 170.0 : 110.0, 2 * card->currentChannelNameLabel->frame().size.height};
  double width = cardTextWidth(card->currentChannelNameLabel->text().value_or(""), *card->currentChannelNameLabel, box);
  if (viewModel) width = std::max(width, cardTextWidth(viewModel->startTime(), *card->currentChannelTimeLabel, box));
  const double minimum = pad ? 50 : 20;
  // The wider of name and start time decides, with a lower limit. On a phone a name of 64 and a
  // time of 30 give a bubble of 64 + 20 = 84, which leaves the label its 64; a width of 12 is
  // raised to 20 and gives 40.
  if (width <= minimum) width = minimum;
  ui::Rect bubble = card->currentChannelBubbleView->frame();
  bubble.size.width = width + 20;
  bubble.origin.x = isRTL_ ? card->bounds().size.width - bubble.size.width : 0;
  card->currentChannelBubbleView->setFrame(bubble);
  // Repeated for each record because the width has just changed. Only the side facing into the
  // card is rounded, by half the height; the other side lies flat against the card's edge.
  pavkit::view::maskRoundCorners(*card->currentChannelBubbleView,
                                 isRTL_ ? (ui::RectCornerTopLeft | ui::RectCornerBottomLeft)
                                        : (ui::RectCornerTopRight | ui::RectCornerBottomRight),
                                 bubble.size.height / 2);

  // A start at the epoch, 0, counts as no start time. Such a programme, a missing one, or an
  // images option of 0 leads to the plain channel card at the end. When this is true there is a
  // current programme, so the view model has been created for it.
  const bool hasStart = current && current->startDate().timeIntervalSince1970() != 0;
  if (hasStart && KLThemeManager::sharedInstance().epgImagesOption() != 0) {
    KLLog(0, "Checking currentProgram %@", current->title());
    card->currentChannelTimeLabel->setText(viewModel->startTime());
    card->currentChannelTitleLabel->setText(viewModel->title());
    card->currentChannelSubtitleLabel->setText(viewModel->subtitle());
    KLImageHelper::loadImage(viewModel->coverUrl(), card->currentChannelImageView, KLImageHelper::kDefaultImageProgram);
    if (isRTL_) {
      // Against the card's own edge: the card is narrower than its slot, and
      // a bubble placed by the slot's width ran off the card, cutting the
      // channel's name and time.
      bubble.origin.x = card->bounds().size.width - bubble.size.width;
      card->currentChannelBubbleView->setFrame(bubble);
    }
    // Clears the band of a reused card first, because updateProgress leaves it untouched when the
    // programme has ended or no timer exists.
    card->progressView->setProgress(0);
    if (auto next = record->nextProgram()) {
      auto nextModel = ProgramViewModel::initWithProgram(next);
      if (next->startDate().timeIntervalSince1970() != 0) {
        card->nextChannelTimeLabel->setText(Util::sharedUtil().localizedTime(next->startDate()));
      }
      card->nextChannelTitleLabel->setText(nextModel->title());
      card->nextChannelSubtitleLabel->setText(nextModel->subtitle());
      KLImageHelper::loadImage(nextModel->coverUrl(), card->nextChannelImageView, KLImageHelper::kDefaultImageProgram);
      if (!current->id().isNull()) updateProgress(*card->progressView, current);
    } else {
      card->nextChannelTimeLabel->setText("");
      card->nextChannelTitleLabel->setText("");
      card->nextChannelSubtitleLabel->setText("");
      KLImageHelper::loadImage(std::nullopt, card->nextChannelImageView, KLImageHelper::kDefaultImageProgram);
    }
    return card;
  }
  // A locked channel shows its own name here; any other channel, or a record without one, shows
  // the text for no available programme. Both halves of the card get the same title and icon.
  const std::string title =
      channel && channel->isParentalLocked() ? channel->name().value_or("") : shellText("RAZIV_EPG_NO_PROGRAM_AVAILABLE");
  card->currentChannelTitleLabel->setText(title);
  card->nextChannelTitleLabel->setText(title);
  card->currentChannelSubtitleLabel->setText("");
  card->nextChannelSubtitleLabel->setText("");
  card->currentChannelTimeLabel->setText("");
  card->nextChannelTimeLabel->setText("");
  card->progressView->setProgress(0);
  const auto icon = channel ? channel->iconUrlOrParentalLockedImage() : std::nullopt;
  KLImageHelper::loadImage(icon, card->currentChannelImageView, KLImageHelper::kDefaultImageProgram);
  KLImageHelper::loadImage(icon, card->nextChannelImageView, KLImageHelper::kDefaultImageProgram);
  return card;
}

// The index is checked again because the records may have changed since the card was built. A
// record without a channel is still reported, with an empty id, so the delegate has to cope with
// that.
void KLFavouriteChannelsWidget::didSelectItemAtIndex(components::SwipeView&, long index) {
  auto delegate = delegateAnswering(KLWidgetDelegate::Operation::didSelectWidgetWithContentId);
  if (!delegate || index < 0 || static_cast<std::size_t>(index) >= recordCount()) return;
  auto record = recordAt<KLFavouriteChannel>(static_cast<std::size_t>(index));
  auto channel = record ? record->channel() : nullptr;
  delegate->didSelectWidget(*this, channel ? channel->id() : Any(), Any());
}

}  // namespace lumidor
