/*
 * Draws the rows of most-watched channels and films: a shared base makes the title and lines, and
 * each subclass places its cards from left to right. setStructure clears the whole widget and
 * redraws the frame, while reloadContent replaces just the cards, so new data leaves the title
 * standing. On a resize the frame is redrawn first, and the base widget then calls reloadContent
 * for the cards. Taps and long presses leave through the delegate, reached by way of a weak
 * pointer to the widget.
 */
#include "shell/KLShellText.h"
#include "shell/home/KLTopWatchedWidgets.h"

#include "channeldata/KLUserChannel.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "middleware/records/KLFavouriteChannel.h"
#include "model/KLProductProtocol.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLProgramImageWithTimeView.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {

void removeWidgetItems(ui::View& widget) {
  // Walks a copy of the list, because removing a view changes the widget's own list during the
  // loop.
  auto subviews = widget.subviews();
  for (const auto& view : subviews) {
    if (std::dynamic_pointer_cast<KLWidgetItem>(view)) view->removeFromSuperview();
  }
}

std::shared_ptr<ui::View> separatorLine(ui::Rect frame) {
  auto view = std::make_shared<ui::View>(frame);
  view->setBackgroundColor(KLThemeManager::sharedInstance().colorSeparator());
  return view;
}

}  // namespace

// ---- title and lines ----

void KLTitledRowWidget::setStructure() {
  // Must come before the loop below. The loop would detach the message label but leave
  // noContentLabel_ set, and showNoContentMessage adds the label to the widget only when it
  // creates one, so a later message would stay invisible.
  hideNoContentMessage();
  auto subviews = this->subviews();
  for (const auto& view : subviews) view->removeFromSuperview();
  auto& theme = KLThemeManager::sharedInstance();
  const double p = contentPadding();
  const double W = bounds().size.width, H = bounds().size.height;
  auto title = std::make_shared<ui::Label>(ui::Rect{Util::isPhoneX() ? p + 36 : p, p, W, 30});
  title->setText(widgetTitle());
  title->setTextColor(theme.colorText());
  title->setFont(theme.fontWithFontSize(3, 0));
  title->setTextAlignment(ui::TextAlignment::natural);
  // The label starts at full width and shrinks to its text; the measured width then positions the
  // right-to-left title and the line beside it.
  title->sizeToFit();
  ui::Rect titleFrame = title->frame();
  if (Pavkit::isRTL()) {
    titleFrame.origin.x = W - titleFrame.size.width - p;
    title->setFrame(titleFrame);
  }
  addSubview(title);
  if (Pavkit::isPad()) {
    // The line fills what the title leaves, with a gap of 5. With W 700, padding 20 and a title
    // 120 wide it is 535 long: left to right it runs from 145 to 680, right to left from 20 to
    // 555, where the title begins at 560.
    const double lineWidth = W - (titleFrame.size.width + 5 + 2 * p);
    const double lineX = Pavkit::isRTL() ? p : titleFrame.origin.x + titleFrame.size.width + 5;
    addSubview(separatorLine({lineX, titleFrame.origin.y + titleFrame.size.height - 5, lineWidth, 1}));
    addSubview(separatorLine({p, H - p, W - 2 * p, 1}));
    if (hasTrailingLine()) {
      // Starts level with the cards and ends two paddings above the bottom, which is the height
      // the cards are given.
      addSubview(separatorLine({Pavkit::isRTL() ? 0 : W - 1, itemsPadding(), 1, H - 2 * p - itemsPadding()}));
    }
  }
  KLWidget::setStructure();
}

void KLTitledRowWidget::widgetDidResize() {
  // Both states are read before setStructure, which detaches the indicator and discards the
  // message label. The indicator has to be added back by hand, since showActivityIndicator does
  // nothing once one has been made.
  const bool loading = contentLoaderView() && contentLoaderView()->superview();
  const std::optional<std::string> message = noContentLabel() ? noContentLabel()->text() : std::nullopt;
  setStructure();
  if (loading) addSubview(contentLoaderView());
  if (message) showNoContentMessage(*message);
  // The base centres the indicator and, the row being fixed, lays the cards out again.
  KLWidget::widgetDidResize();
}

void KLTitledRowWidget::noDataAvailable() {
  KLWidget::noDataAvailable();
  showNoContentMessage(shellText("RAZIV_NO_CONTENT"));
}

// ---- channels ----

KLTopWatchedChannelsWidget::KLTopWatchedChannelsWidget() {
  setAccessibilityLabel("widget top watched live tv");
  setWidgetTitle(shellText("RAZIV_DASHBOARD_MOST_WATCHED_LIVE_TV"));
  setContentPadding(Pavkit::isPad() ? 20 : 10);
  // Leaves 40 points below the top padding for the title, so the cards start at 60 on a tablet and
  // at 50 elsewhere.
  setItemsPadding(contentPadding() + 40);
}

void KLTopWatchedChannelsWidget::setupSizeWidth(std::uint64_t width, std::uint64_t height) {
  setWidgetWidth(width);
  setWidgetHeight(height);
}

void KLTopWatchedChannelsWidget::reloadContent() {
  removeWidgetItems(*this);
  const std::size_t n = recordCount();
  const double W = bounds().size.width, H = bounds().size.height, p = contentPadding();
  // More than five records are laid out in six slots, fewer in three. With W 690 and padding 20,
  // six slots give cards of (690 - 40 - 50) / 6 = 100 and three give (690 - 40 - 20) / 3 = 210.
  const double slots = n > 5 ? 6 : 3;
  double cardWidth = (W - 2 * p - (slots - 1) * 10) / slots;
  double cardHeight = H - itemsPadding() - 2 * p;
  if (n == 1 || n == 2) cardWidth += 4;
  if (n == 2) cardHeight += 30;
  double x = p;
  KLLog(0, "SELF.SAFEAREA %f", safeAreaInsets().left);
  if (Util::isPhoneX()) {
    x = safeAreaInsets().left;
    // Replaces the width found above with a third of the space between the safe areas. For a frame
    // 820 wide, insets of 40 and padding 10 each card is 240, so three cards and two gaps of 10
    // fill the 740 points available.
    cardWidth = (frame().size.width - safeAreaInsets().left - safeAreaInsets().right - 2 * p) / 3;
  }
  auto& theme = KLThemeManager::sharedInstance();
  std::weak_ptr<KLWidget> weak = selfWidget();
  for (std::size_t k = 0; k < n; ++k) {
    // Cards are still placed from the left, so right to left the records are taken backwards: of
    // three, index 2 is placed first and index 0 ends up rightmost.
    const std::size_t index = Pavkit::isRTL() ? n - 1 - k : k;
    auto record = recordAt<KLTopWatchedChannel>(index);
    // A record of another type is passed over before x advances, so it leaves no hole in the row.
    if (!record) continue;
    auto channel = record->channel();
    const Any channelId = channel ? channel->id() : Any();
    auto card = std::make_shared<KLWidgetItem>(ui::Rect{x, itemsPadding(), cardWidth, cardHeight});
    // The picture's height follows the card's width, not its height, so the labels under it can
    // reach past the card and are cut off there.
    card->setClipsToBounds(true);
    card->setOnSelect([weak, channelId](bool) {
      auto widget = weak.lock();
      if (!widget) return;
      auto delegate = widget->delegate();
      if (delegate && delegate->respondsTo(KLWidgetDelegate::Operation::didSelectWidgetWithContentId)) {
        delegate->didSelectWidget(*widget, channelId, Any());
      }
    });
    card->setOnLongPress([weak, channelId] {
      auto widget = weak.lock();
      if (!widget) return;
      auto delegate = widget->delegate();
      if (delegate && delegate->respondsTo(KLWidgetDelegate::Operation::didLongPressedWidget)) {
        delegate->didLongPressedWidget(*widget, channelId);
      }
    });
    addSubview(card);
    auto image = std::make_shared<KLProgramImageWithTimeView>(ui::Rect{0, 0, cardWidth, cardWidth * 0.9}, true);
    image->setProgramData(record->program());
    card->addSubview(image);
    const double imageBottom = image->frame().origin.y + image->frame().size.height;
    // The title overlaps the last 14 points of the picture view. In a card 100 wide the picture is
    // 90 high, the title sits at 76 and the channel name at 96.
    auto title = std::make_shared<ui::Label>(ui::Rect{0, imageBottom - 14, cardWidth, 20});
    title->setTextColor(theme.colorText());
    title->setFont(theme.fontWithFontSize(2, 3));
    title->setTextAlignment(ui::TextAlignment::natural);
    if (auto program = record->program()) title->setText(ProgramViewModel::initWithProgram(program)->title());
    card->addSubview(title);
    auto name = std::make_shared<ui::Label>(ui::Rect{0, title->frame().origin.y + 20, cardWidth, 20});
    name->setTextColor(theme.colorText());
    name->setFont(theme.fontWithFontSize(1, 3));
    name->setTextAlignment(ui::TextAlignment::natural);
    name->setText(channel ? channel->name().value_or("") : "");
    card->addSubview(name);
    x += cardWidth + 10;
  }
}

// ---- films ----

KLTopWatchedMoviesWidget::KLTopWatchedMoviesWidget() {
  const bool pad = Pavkit::isPad();
  setAccessibilityLabel("widget top watched movies");
  setWidgetTitle(shellText("RAZIV_DASHBOARD_MOST_WATCHED_VIDEO"));
  setWidgetWidth(pad ? 2 : 1);
  setWidgetHeight(pad ? 320 : 300);
  setContentPadding(pad ? 20 : 10);
  setItemsPadding(contentPadding() + 40);
}

void KLTopWatchedMoviesWidget::reloadContent() {
  removeWidgetItems(*this);
  const std::size_t n = recordCount();
  const double W = bounds().size.width, H = bounds().size.height, p = contentPadding();
  double x = Util::isPhoneX() ? p + 34 : p;
  // Three cards and the two 10-point gaps between them fill the width inside the padding.
  const double cardWidth = (W - 2 * p - 20) / 3;
  const double cardHeight = H - itemsPadding() - 2 * p;
  std::weak_ptr<KLWidget> weak = selfWidget();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t index = Pavkit::isRTL() ? n - 1 - k : k;
    auto product = recordAt<KLProductProtocol>(index);
    if (!product) continue;
    auto card = std::make_shared<KLWidgetItem>(ui::Rect{x, itemsPadding(), cardWidth, cardHeight});
    card->setAccessibilityLabel("widget top watched movies item");
    card->setOnSelect([weak, product](bool) {
      auto widget = weak.lock();
      if (!widget) return;
      // Written before the delegate is told, so the value is already in place for whatever the
      // delegate opens.
      KLUserStorage::persistCurrentCategoryId(Any(-1));
      auto delegate = widget->delegate();
      if (delegate && delegate->respondsTo(KLWidgetDelegate::Operation::didSelectWidgetWithProduct)) {
        delegate->didSelectWidget(*widget, product, Any());
      }
    });
    addSubview(card);
    auto poster = std::make_shared<ui::ImageView>(card->bounds());
    poster->setContentMode(ui::ContentMode::scaleAspectFit);
    if (Util::isPhoneX()) {
      ui::Rect frame = poster->frame();
      auto outer = superview();
      // Shifts the poster left inside its card by half the outer view's left safe area plus 9: an
      // inset of 44 gives 31. Without a superview the shift is 9.
      frame.origin.x -= (outer ? outer->safeAreaInsets().left : 0) / 2 + 9;
      poster->setFrame(frame);
    }
    card->addSubview(poster);
    // A locked film shows the lock picture in place of its own, whose address is not even asked
    // for.
    const std::optional<std::string> url =
        product->isParentallyLocked() ? std::optional<std::string>(KLImageHelper::kParentalLockVodImage)
                                      : product->imageUrl();
    KLImageHelper::loadImage(url, poster, KLImageHelper::kDefaultImageVod);
    x += cardWidth + 10;
  }
}

}  // namespace lumidor
