// The product details screen: its views, its state and how each kind of
// product is shown.
#include "details/KLContentOptionsProductViewController.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "casting/CastSummaryView.h"
#include "casting/FlingToolbox.h"
#include "store/KOLSdk.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "details/ContentViewModel.h"
#include "store/DetailsText.h"
#include "details/KLContentOptionsManager.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsViewController.h"
#include "details/KLContentOptionsVodActionMenu.h"
#include "shell/controls/KLVODImageView.h"
#include "store/ProductViewModel.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "pavkit/Pavkit.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Subscription.h"
#include "pipeline/SubscriptionsApi.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "core/KLImageHelper.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using pavkit::Pavkit;
namespace SystemLog = platform::base::SystemLog;

namespace {

std::string productText(const std::string& key) { return details::localized(key); }

// A rating as the value writes itself; "/" without one. A number is
// written with the digits it was given: 8.7 in its binary form would
// otherwise read 8.699999999999999.
std::string plainRating(const platform::base::Any& value, const char* suffix = "") {
  // The "/" comes back without the suffix, so a missing score reads "/" and not "/%".
  if (value.isNull()) return "/";
  if (value.isNumber()) {
    // Forty characters are ample: the longest "%.15g" result is a sign, fifteen digits, a point
    // and an exponent such as e+308, about 22 in all. Trailing zeros are dropped, so 90.0 with the
    // suffix "%" reads "90%".
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", value.doubleValue());
    return std::string(text) + suffix;
  }
  // A value that is neither null nor a number, such as a string, is written through the formatter
  // and still gets the suffix.
  return platform::base::format("%@", value) + suffix;
}

// What a worker finds for a presentation: the store's blocking answers.
struct ProductLookups {
  // One worker block fills these fields, and only then queues the main block that reads them, so
  // they need no lock. The struct travels between the two in a shared pointer.
  bool inSubscription = false;
  platform::ui::AttributedString details;
  // Null when the product lists no contents and the older lookup found none either; the main block
  // then takes the branches that do without a film.
  KLContentPtr film;
  // Stays 0 when there is no film or the film is not a KOLContent, which p_showProductsWithFilm
  // treats like a single product: no subtitle.
  std::uint64_t productsWithFilm = 0;
  platform::ui::AttributedString filmDescription;
};

}  // namespace

void KLContentOptionsProductViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLContentOptionsProductViewController>({kNibName});
}

KLContentOptionsProductViewController::KLContentOptionsProductViewController() = default;

KLContentOptionsProductViewController::~KLContentOptionsProductViewController() = default;

// Relies on shared_from_this, so the controller must already be owned by a shared_ptr. It can't be
// called from the constructor; the earliest use here is in viewDidLoad.
std::shared_ptr<KLContentOptionsProductViewController> KLContentOptionsProductViewController::selfProduct() {
  return std::static_pointer_cast<KLContentOptionsProductViewController>(shared_from_this());
}

// Call before the screen appears: viewDidAppear shows the product_ kept here, and stepping walks
// the data source built here from the category's items.
void KLContentOptionsProductViewController::setupWithProduct(
    const Any& product, const Array& categoryItems, const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) {
  product_ = product.getObject<KLProductProtocol>();
  std::size_t start = KLContentOptionsDataSource::kNotFound;
  for (std::size_t i = 0; i < categoryItems.size(); ++i) {
    // Items are matched by object identity, not by id: another object describing the same product
    // doesn't count. The null check keeps a missing product from matching an item that holds no
    // product, since both would compare as null. Without a match the data source starts at
    // kNotFound.
    if (product_ && categoryItems[i].getObject<KLProductProtocol>() == product_) {
      start = i;
      break;
    }
  }
  dataSource_ = std::make_shared<KLContentOptionsDataSource>(categoryItems, start);
  actionDelegate_ = delegate;
}

// ---- Views ----

// Three columns over the strip: the poster on the leading side, the texts
// in the middle (title, subtitle, price, availability, ratings, the
// description and the characteristics), the action menu on the trailing
// side; close at the top trailing corner.
void KLContentOptionsProductViewController::buildViews() {
  // The controls are made with empty frames and mostly without fonts or texts: styleViews and then
  // layoutViews depend on every member set here, so this must run first.
  auto root = view();
  auto label = [](const std::string& accessibility, int lines = 1) {
    auto made = std::make_shared<ui::Label>(ui::Rect{});
    if (!accessibility.empty()) made->setAccessibilityLabel(accessibility);
    made->setNumberOfLines(lines);
    return made;
  };
  // This lambda adds the button straight to the root view, whereas the label lambda leaves adding
  // to its caller. It must therefore not be called until the scroll view is in the root, or the
  // button would lie beneath the page.
  auto button = [&root](const std::string& accessibility) {
    auto made = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{});
    made->setAccessibilityLabel(accessibility);
    root->addSubview(made);
    return made;
  };
  posterImageView_ = std::make_shared<ui::ImageView>(ui::Rect{});
  posterImageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  posterImageView_->setClipsToBounds(true);
  posterImageView_->setAccessibilityLabel("product poster");
  titleLabel_ = label("product title", 2);
  subtitleLabel_ = label("product subtitle");
  priceLabel_ = label("product price");
  payPointsImageView_ = std::make_shared<ui::ImageView>(ui::imageNamed("payPointsIcon"));
  payPointsImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  payPointsImageView_->setAccessibilityLabel("pay points");
  availabilityLabel_ = label("product availability", 2);
  imdbLogo_ = std::make_shared<ui::ImageView>(ui::imageNamed("imdbLogo"));
  imdbLogo_->setContentMode(ui::ContentMode::scaleAspectFit);
  imdbRating_ = label("imdb rating");
  rottenTomatoeLogo_ = std::make_shared<ui::ImageView>(ui::imageNamed("rottenTomatoeLogo"));
  rottenTomatoeLogo_->setContentMode(ui::ContentMode::scaleAspectFit);
  rottenTomatoeRating_ = label("rotten tomatoes rating");
  contentDescriptionScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{});
  descriptionLabel_ = label("product description", 0);
  contentDescriptionScrollView_->addSubview(descriptionLabel_);
  characteristicsWrapper_ = std::make_shared<ui::View>(ui::Rect{});
  // The three captions get no accessibility label, since the lambda skips an empty one. Their
  // texts are set in styleViews.
  qualityCharacteristicsCaption_ = label("");
  contentCharacteristicsContainerView_ = std::make_shared<ui::View>(ui::Rect{});
  subtitlesWrapper_ = std::make_shared<ui::View>(ui::Rect{});
  subtitlesCaption_ = label("");
  subtitlesLabel_ = label("subtitle languages", 0);
  subtitlesWrapper_->addSubview(subtitlesCaption_);
  subtitlesWrapper_->addSubview(subtitlesLabel_);
  audiosWrapper_ = std::make_shared<ui::View>(ui::Rect{});
  audiosCaption_ = label("");
  audiosLabel_ = label("audio languages", 0);
  audiosWrapper_->addSubview(audiosCaption_);
  audiosWrapper_->addSubview(audiosLabel_);
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{qualityCharacteristicsCaption_,
                                                              contentCharacteristicsContainerView_, subtitlesWrapper_,
                                                              audiosWrapper_}) {
    characteristicsWrapper_->addSubview(v);
  }
  menuContainerView_ = std::make_shared<ui::View>(ui::Rect{});
  recommendationsView_ = std::make_shared<KLContentOptionsRecommendationView>(ui::Rect{0, 0, 300, 150});
  // The page scrolls as a whole; the description inside it shows all of
  // itself and does not scroll on its own.
  pageScrollView_ = std::make_shared<ui::ScrollView>(root->bounds());
  pageScrollView_->setAccessibilityLabel("product page");
  pageScrollView_->setShowsHorizontalScrollIndicator(false);
  contentDescriptionScrollView_->setScrollEnabled(false);
  root->addSubview(pageScrollView_);
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{
           posterImageView_, titleLabel_, subtitleLabel_, priceLabel_, payPointsImageView_, availabilityLabel_,
           imdbLogo_, imdbRating_, rottenTomatoeLogo_, rottenTomatoeRating_, contentDescriptionScrollView_,
           characteristicsWrapper_, menuContainerView_, recommendationsView_}) {
    pageScrollView_->addSubview(v);
  }
  // Made after pageScrollView_ was added to the root, so these four are drawn over the page and
  // don't move when it scrolls.
  previousButton_ = button("previous item");
  nextButton_ = button("next item");
  shareButton_ = button("share");
  closeButton_ = button("close");
  closeButton_->setImage(KLImageHelper::getImageForKey("closePopupIcon"), ui::ControlStateNormal);

  // The controller owns the buttons and the buttons own these actions. A strong pointer in the
  // action would close that circle and keep the screen alive after it is dismissed; with the weak
  // one, a tap after the controller is gone does nothing.
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  auto on = [&](const std::shared_ptr<ui::Button>& b, void (KLContentOptionsProductViewController::*action)()) {
    b->addTarget(
        this, [weak, action](ui::Control&, const ui::Event*) { if (auto s = weak.lock()) ((*s).*action)(); },
        ui::ControlEventTouchUpInside);
  };
  on(closeButton_, &KLContentOptionsProductViewController::closeOptionsView);
  on(nextButton_, &KLContentOptionsProductViewController::showNext);
  on(previousButton_, &KLContentOptionsProductViewController::showPrevious);
}

void KLContentOptionsProductViewController::styleViews() {
  auto& theme = KLThemeManager::sharedInstance();
  // Only the arrow pictures are swapped here for right to left. The places of the buttons are
  // mirrored in layoutViews, so "previous" ends up on the right with an arrow pointing right.
  const bool rtl = Pavkit::isRTL();
  const auto textColor = theme.colorText();
  view()->setAccessibilityLabel("product details");
  shareButton_->setHidden(true);
  previousButton_->setTitle(std::string(), ui::ControlStateNormal);
  previousButton_->setImage(KLImageHelper::getImageForKey(rtl ? "forwardArrowLarger" : "backwardArrowLarger"),
                            ui::ControlStateNormal);
  previousButton_->setHidden(true);
  nextButton_->setTitle(std::string(), ui::ControlStateNormal);
  nextButton_->setImage(KLImageHelper::getImageForKey(rtl ? "backwardArrowLarger" : "forwardArrowLarger"),
                        ui::ControlStateNormal);
  nextButton_->setHidden(true);
  closeButton_->setAccessibilityLabel("close");
  auto style = [&](const std::shared_ptr<ui::Label>& l, int size, int weight, const std::string& text) {
    l->setFont(theme.fontWithFontSize(size, weight));
    l->setTextColor(textColor);
    l->setText(text);
    l->setTextAlignment(ui::TextAlignment::natural);
  };
  style(titleLabel_, 6, 0, "");
  style(subtitleLabel_, 2, 0, "");
  style(availabilityLabel_, 1, 0, "");
  availabilityLabel_->setNumberOfLines(2);
  availabilityLabel_->setTextAlignment(ui::TextAlignment::center);
  for (const auto& v : {menuContainerView_, characteristicsWrapper_, contentCharacteristicsContainerView_, audiosWrapper_,
                        subtitlesWrapper_}) {
    v->setBackgroundColor(ui::Color::clearColor());
  }
  contentDescriptionScrollView_->setBackgroundColor(ui::Color::clearColor());
  pageScrollView_->setBackgroundColor(ui::Color::clearColor());
  // The subtitle languages begin as "/", the sign this screen uses for "nothing known", until the
  // variants are drawn.
  style(subtitlesLabel_, 2, 0, "/");
  style(audiosLabel_, 2, 0, "");
  style(priceLabel_, 3, 0, "");
  descriptionLabel_->setText(std::string());
  descriptionLabel_->setTextAlignment(ui::TextAlignment::natural);
  // The blocks' runs without a face (the ": " after "Director") take the
  // labels' face and size rather than stand above the line in another.
  descriptionLabel_->setFont(KLThemeManager::sharedInstance().fontWithFontSize(2, 4));
  style(imdbRating_, 2, 0, "");
  style(rottenTomatoeRating_, 2, 0, "");
  style(qualityCharacteristicsCaption_, 2, 4, productText("RAZIV_CONTENT_OPTIONS_AVAILABLE_QUALITIES"));
  style(subtitlesCaption_, 2, 4, productText("RAZIV_CONTENT_OPTIONS_AVAILABLE_SUBTITLES"));
  style(audiosCaption_, 2, 4, productText("RAZIV_CONTENT_OPTIONS_AVAILABLE_AUDIOS"));
  // Two lines let a long translated caption wrap; layoutViews then measures the captions and gives
  // all three the height of the tallest.
  for (const auto& caption : {qualityCharacteristicsCaption_, subtitlesCaption_, audiosCaption_}) caption->setNumberOfLines(2);
}

// The page: the poster, the texts and the menu side by side where the
// texts keep a readable width, else the menu under the texts beside the
// poster and the description and characteristics across the page below;
// the recommendations under all of it, at the screen's foot when the rest
// is shorter. The page scrolls as a whole where it is taller than the
// screen; the stepping arrows, close and share stay over it.
void KLContentOptionsProductViewController::layoutViews() {
  // The poster is the first view buildViews makes, so without it there is nothing to lay out yet.
  if (!posterImageView_) return;
  const ui::Size size = view()->bounds().size;
  const bool pad = Util::isPad();
  const bool rtl = Pavkit::isRTL();
  const double W = size.width, H = size.height;
  // Rectangles are written as for left to right and mirrored here inside the given width. On a
  // page 390 wide, a poster at x 16 and 110 wide lands at 390 - 16 - 110 = 264 right to left. The
  // width must be that of the view's own parent: W for the page, bodyWidth for the parts of the
  // characteristics.
  auto place = [&](const std::shared_ptr<ui::View>& v, ui::Rect r, double width) {
    v->setFrame(rtl ? ui::Rect{width - r.origin.x - r.size.width, r.origin.y, r.size.width, r.size.height} : r);
  };
  pageScrollView_->setFrame({0, 0, W, H});
  const double margin = pad ? 40 : 16;
  const double top = pad ? 56 : 40;
  const double gap = pad ? 24 : 12;
  const double posterWidth = pad ? 220 : 110;
  const double posterHeight = posterWidth * 1.5;
  const double menuWidth = pad ? 280 : 210;
  const double minimumTextWidth = pad ? 300 : 240;
  // On the notched phone the poster moves 20 points in once the screen has
  // appeared (p_shiftForNotch): the texts beside it start that much further.
  const double textX = margin + posterWidth + gap + (notchShifts_ ? 20 : 0);
  // On a phone the text starts at 16 + 110 + 12 = 138, and the menu column with its gap and margin
  // takes 238 more, so the columns stand side by side from a width of 616, or 636 with the notch
  // shift. On a pad the limit is 928: a page 1024 wide has three columns, one 768 wide does not.
  const bool sideBySide = W - margin - menuWidth - gap - textX >= minimumTextWidth;
  // Clamped at zero so that a very narrow view, such as one not yet sized, gives no negative
  // width.
  const double textWidth = std::max(0.0, sideBySide ? W - margin - menuWidth - gap - textX : W - margin - textX);
  place(posterImageView_, {margin, top, posterWidth, posterHeight}, W);

  double y = top;
  // Places a view at the running y and moves y below it. The calls must therefore follow the order
  // in which the texts appear, and an absent text passes height 0 and no space after, leaving no
  // hole.
  auto stack = [&](const std::shared_ptr<ui::View>& v, double x, double w, double height, double after) {
    place(v, {x, y, w, height}, W);
    y += height + after;
  };
  // The height is rounded up, so a fraction of a point lost in the frame can't cut off the last
  // line.
  auto fit = [](const std::shared_ptr<ui::Label>& label, double width) {
    return std::ceil(label->sizeThatFits({width, 100000}).height);
  };
  stack(titleLabel_, textX, textWidth, std::max(1.0, fit(titleLabel_, textWidth)), 2);
  const bool hasSubtitle = subtitleLabel_->text() && !subtitleLabel_->text()->empty();
  stack(subtitleLabel_, textX, textWidth, hasSubtitle ? fit(subtitleLabel_, textWidth) : 0, hasSubtitle ? 4 : 0);
  const bool hasPrice = priceLabel_->text() && !priceLabel_->text()->empty();
  const double priceHeight = hasPrice ? std::ceil(priceLabel_->sizeThatFits({textWidth, 100}).height) : 0;
  const double mark = pad ? 24 : 16;
  // The price is only as wide as its text, so the pay points mark can stand right after it. It is
  // capped to leave room for that mark: with a text column of 200 on a phone, at 200 - 16 - 4 =
  // 180.
  const double priceWidth =
      hasPrice ? std::max(0.0, std::min(textWidth - mark - 4, std::ceil(priceLabel_->intrinsicContentSize().width))) : 0;
  place(priceLabel_, {textX, y, priceWidth, priceHeight}, W);
  // Centred on the price's line: with a price 20 high and a mark of 16 it sits 2 points down. It
  // is placed whether or not it applies, since its alpha decides if it is seen.
  place(payPointsImageView_, {textX + priceWidth + 4, y + (priceHeight - mark) / 2, mark, mark}, W);
  y += priceHeight + (hasPrice ? 4 : 0);
  const bool hasAvailability = !availabilityLabel_->isHidden() && availabilityLabel_->text() &&
                               !availabilityLabel_->text()->empty();
  stack(availabilityLabel_, textX, textWidth, hasAvailability ? fit(availabilityLabel_, textWidth) : 0,
        hasAvailability ? 4 : 0);
  // The row is reserved when either rating is shown, and both pairs keep fixed places: hiding one
  // doesn't move the other. With neither, the row takes no height and the frames stay as they
  // were.
  const bool ratings = !imdbRating_->isHidden() || !rottenTomatoeRating_->isHidden();
  if (ratings) {
    const double line = std::max({pad ? 24.0 : 18.0, fit(imdbRating_, 1000), fit(rottenTomatoeRating_, 1000)});
    const double logo = (pad ? 24.0 : 18.0) * 2;
    const double value = pad ? 60.0 : 44.0;
    place(imdbLogo_, {textX, y, logo, line}, W);
    place(imdbRating_, {textX + logo + 4, y, value, line}, W);
    // The second pair starts past the first logo, its value and the gap: on a phone 36 + 4 + 44 +
    // 12 = 96 points after textX.
    const double second = textX + logo + 4 + value + gap;
    place(rottenTomatoeLogo_, {second, y, logo, line}, W);
    place(rottenTomatoeRating_, {second + logo + 4, y, value, line}, W);
    y += line + 6;
  }
  // The menu: its own column, or under the texts beside the poster.
  const double options = vodActionMenuView_ ? static_cast<double>(vodActionMenuView_->contentOptions().size()) : 0;
  // The height follows the number of options the menu holds now, or 0 before there is a menu. That
  // is why p_giveMenuOptions lays out again after changing the list.
  const double menuHeight = KLContentOptionsActionMenu::heightForOptions(static_cast<std::size_t>(options));
  if (sideBySide) {
    // In its own column the menu doesn't move y, so the description can follow straight after the
    // texts; bodyBottom accounts for a menu that reaches lower.
    place(menuContainerView_, {W - margin - menuWidth, top, menuWidth, menuHeight}, W);
  } else {
    place(menuContainerView_, {textX, y, std::min(menuWidth, textWidth), menuHeight}, W);
    y += menuHeight + gap;
    // The body will span the whole page here, so it must start below the poster too. On a phone
    // that is at least 40 + 165 + 12 = 217, however short the texts and the menu are.
    y = std::max(y, top + posterHeight + gap);
  }
  // The menu view lives inside the container, so it takes the container's bounds, which must have
  // been set just above.
  if (vodActionMenuView_) vodActionMenuView_->setFrame(menuContainerView_->bounds());

  // The description and the characteristics: under the texts, or across
  // the page.
  const double bodyX = sideBySide ? textX : margin;
  const double bodyWidth = sideBySide ? textWidth : std::max(0.0, W - 2 * margin);
  // Label, scroll view and content size all get this one height, so the inner scroll view has
  // nothing left to scroll.
  const double textHeight = fit(descriptionLabel_, bodyWidth);
  descriptionLabel_->setFrame({0, 0, bodyWidth, textHeight});
  stack(contentDescriptionScrollView_, bodyX, bodyWidth, textHeight, textHeight > 0 ? 8 : 0);
  contentDescriptionScrollView_->setContentSize({bodyWidth, textHeight});
  if (!characteristicsWrapper_->isHidden()) {
    const double icon = pad ? 34 : 28;
    // Three equal columns with 6 points between them: a body 343 wide gives columns of 114, each
    // with 108 usable. They are mirrored within bodyWidth, so right to left the qualities come
    // first from the right.
    const double column = std::floor(bodyWidth / 3);
    const double inner = std::max(0.0, column - 6);
    // A caption wider than its column takes more lines rather than "…".
    double captionHeight = pad ? 22 : 15;
    for (const auto& caption : {qualityCharacteristicsCaption_, subtitlesCaption_, audiosCaption_}) {
      captionHeight = std::max(captionHeight, fit(caption, inner));
    }
    // The language lists share the taller one's height, and are at least as high as the icons
    // beside them.
    const double lines = std::max({fit(subtitlesLabel_, inner), fit(audiosLabel_, inner), icon});
    const double height = captionHeight + 4 + lines;
    place(qualityCharacteristicsCaption_, {0, 0, inner, captionHeight}, bodyWidth);
    place(contentCharacteristicsContainerView_, {0, captionHeight + 4, inner, icon}, bodyWidth);
    place(subtitlesWrapper_, {column, 0, inner, height}, bodyWidth);
    // Set without mirroring: the caption fills its wrapper's full width, so it has the same frame
    // in both directions.
    subtitlesCaption_->setFrame({0, 0, inner, captionHeight});
    subtitlesLabel_->setFrame({0, captionHeight + 4, inner, lines});
    place(audiosWrapper_, {2 * column, 0, inner, height}, bodyWidth);
    audiosCaption_->setFrame({0, 0, inner, captionHeight});
    audiosLabel_->setFrame({0, captionHeight + 4, inner, lines});
    stack(characteristicsWrapper_, bodyX, bodyWidth, height, 0);
  }
  // The lowest of three ends: the running texts, the poster, and the menu, which can be the
  // longest when it has its own column. The container's frame must already be placed when it is
  // read.
  const double bodyBottom =
      std::max({y, top + posterHeight, menuContainerView_->frame().maxY()}) + (pad ? 12 : 8);

  const double stripHeight = recommendationsView_->isHidden() ? 0 : (pad ? 220 : 110);
  // The strip stands at the foot of the screen unless the body reaches lower. On a phone 667 high
  // the strip of 110 starts at 557; a body ending at 700 pushes it to 700. The content height
  // below is thus at least H, and exactly H when everything fits.
  const double stripY = std::max(bodyBottom, H - stripHeight);
  // The notched phone gets a strip 5 points narrower because p_shiftForNotch then moves it by 5.
  // Left to right it goes from x 0 to 5, right to left from 5 to 0, and in both cases it stays
  // within W.
  place(recommendationsView_, {0, stripY, W - (notchShifts_ ? 5 : 0), stripHeight}, W);
  pageScrollView_->setContentSize({W, stripY + stripHeight});

  const double arrow = pad ? 44 : 30;
  // Centred in the part of the screen above the strip. With H 667, the strip at 557 and an arrow
  // of 30, that is (557 - 30) / 2 = 263.5. Taking the smaller of H and stripY keeps the arrows on
  // screen when a long page puts the strip below the fold.
  const double arrowY = (std::min(H, stripY) - arrow) / 2;
  place(previousButton_, {2, arrowY, arrow, arrow}, W);
  place(nextButton_, {W - arrow - 2, arrowY, arrow, arrow}, W);
  place(closeButton_, {W - arrow - 4, 4, arrow, arrow}, W);
  place(shareButton_, {W - 2 * arrow - 8, 4, arrow, arrow}, W);
  // Must come last: the move is added to frames that were freshly set above. Run on its own a
  // second time, it would move the poster another 20 points.
  if (notchShifts_) p_shiftForNotch();
}

// Made on the frames just laid out, so an appearance never adds to the last
// one's move. Right to left the poster stands by the other side, and moves
// the other way.
void KLContentOptionsProductViewController::p_shiftForNotch() {
  const double toRight = Pavkit::isRTL() ? -1 : 1;
  for (const auto& [view, by] : {std::pair{std::static_pointer_cast<ui::View>(posterImageView_), 20.0},
                                 std::pair{std::static_pointer_cast<ui::View>(recommendationsView_), 5.0}}) {
    ui::Rect frame = view->frame();
    frame.origin.x += by * toRight;
    view->setFrame(frame);
  }
}

// ---- Life cycle ----

void KLContentOptionsProductViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  buildViews();
  styleViews();
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  auto left = std::make_shared<ui::SwipeGestureRecognizer>(this, [weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->leftSwipeGesture();
  });
  left->setDirection(ui::SwipeGestureRecognizerDirectionLeft);
  auto right = std::make_shared<ui::SwipeGestureRecognizer>(this, [weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->rightSwipeGesture();
  });
  right->setDirection(ui::SwipeGestureRecognizerDirectionRight);
  view()->addGestureRecognizer(left);
  view()->addGestureRecognizer(right);
  recommendationsView_->setDelegate(selfProduct());
  // Below zero means that no element of the data source has been shown yet, so viewDidAppear
  // presents product_ itself. Stepping or picking a film from the strip sets a real index.
  presentingProductItemIdx_ = -1;
  uiElements_ = {posterImageView_, priceLabel_, availabilityLabel_, contentDescriptionScrollView_, menuContainerView_};
  p_hideUIElements();
  // Hidden separately because the mark isn't one of uiElements_ yet. updateViewWithProduct adds it
  // when a price in pay points calls for it.
  payPointsImageView_->setAlpha(0);
  Util::showLoader();
  restoreCastState();
}

void KLContentOptionsProductViewController::restoreCastState() {
  // Kept as a member so that the toolbox is still there when the restore answers. The callback
  // holds the controller weakly and checks both, since it may run after the screen is gone.
  flingToolbox_ = std::make_shared<FlingToolbox>(view());
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  flingToolbox_->restoreStoredState("[KLDashboardViewController]", [weak] {
    auto self = weak.lock();
    if (!self || !self->flingToolbox_) return;
    self->flingToolbox_->castSummaryViewDidTap([](const Any&, const Any&) {});
    self->flingToolbox_->showCastSummaryView();
  });
}

void KLContentOptionsProductViewController::viewWillAppear(bool animated) {
  KLBaseViewController::viewWillAppear(animated);
  const bool package = product_ && product_->isPackage();
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  // A package needs the strip for its own films, so it is shown whatever the user's settings are.
  // For other products it depends on the user's vodRecommend, and without a signed-in user it
  // stays hidden. The layout comes after, because a hidden strip takes no height.
  recommendationsView_->setHidden(!package && !(user && user->vodRecommend()));
  layoutViews();
}

void KLContentOptionsProductViewController::viewDidAppear(bool animated) {
  KLBaseViewController::viewDidAppear(animated);
  // Done once per controller. From then on every layout includes the shift, so coming back to the
  // screen doesn't add another.
  if (Util::isPhoneX() && !notchShifts_) {
    notchShifts_ = true;
    layoutViews();
  }
  // On a first appearance, product_ is shown. On a return after stepping or picking a film, the
  // data source's current element is shown again instead, so the user finds the item they left;
  // product_ is the fallback when there is no such element.
  if (presentingProductItemIdx_ < 0 || !dataSource_) {
    updateViewWithProduct(product_);
  } else if (Any element = dataSource_->currentElement(); !element.isNull()) {
    presentingProductItemIdx_ = static_cast<long>(dataSource_->currentIndex());
    p_presentElement(element);
  } else {
    updateViewWithProduct(product_);
  }
  // Must follow the presentation started above: that is where the pay points mark joins or leaves
  // uiElements_, and only the views listed by now fade in.
  p_fadeInUIElements();
  Util::hideLoader();
}

void KLContentOptionsProductViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  layoutViews();
}

void KLContentOptionsProductViewController::p_hideUIElements() {
  for (const auto& v : uiElements_) v->setAlpha(0);
}

void KLContentOptionsProductViewController::p_fadeInUIElements() {
  // The animation gets its own copy of the list, because updateViewWithProduct adds and removes
  // the pay points mark in the member. The copy also keeps the views alive without holding the
  // controller.
  auto elements = uiElements_;
  ui::View::animateWithDuration(0.3, [elements] {
    for (const auto& v : elements) v->setAlpha(1);
  });
}

// ---- Showing a product ----

void KLContentOptionsProductViewController::p_resetPrice() { priceLabel_->setText(std::string()); }

// Works in two steps. What the product knows itself is shown at once; the store's answers are
// gathered on a worker and shown on the main queue, by one of three branches: package, several
// variants, or single item. The callback runs immediately for a null product, otherwise at the end
// of the main block, even when a newer presentation has taken over, but not if the controller is
// gone by then.
void KLContentOptionsProductViewController::updateViewWithProduct(const KLProductPtrProtocol& product,
                                                                  std::function<void()> callback) {
  p_resetPrice();
  if (!product) {
    if (callback) callback();
    return;
  }
  auto model = ProductViewModel::initWithProduct(product);
  titleLabel_->setText(model->title());
  // With variants the price is a range that depends on the active subscriptions, so the label
  // stays empty until p_updateMultivariantProductView has it.
  if (!model->hasVariants()) priceLabel_->setText(model->price());
  availabilityLabel_->setHidden(!model->isAvailableForPreorder());
  availabilityLabel_->setText(model->isAvailableForPreorder() ? model->availableFrom() : std::string());
  if (KLContentOptionsManager::isPurchaseInDoubt(*product)) {
    // Not offered for sale while the purchase sent may have gone through:
    // the list the menu holds loses Buy now, not once the new one is built.
    availabilityLabel_->setText(productText(kPurchaseNotConfirmed));
    availabilityLabel_->setHidden(false);
    // Filters the list already handed over, so the change doesn't wait for a worker. A list still
    // being built goes through the same filter when it arrives.
    if (!contentOptions_.empty()) setContentOptions(p_optionsInDoubt(*product, contentOptions_));
    p_settlePurchaseInDoubt(product);
  }
  SystemLog::write(std::string("-[KLContentOptionsProductViewController updateViewWithProduct:callback:] Product title: ") +
                   product->title().value_or("") + ", has variants: " + (model->hasVariants() ? "YES" : "NO"));
  // The mark joins the views that fade in only while it applies: out of
  // them it keeps the alpha 0 it was given.
  const bool points = product->isPriceInPayPoints() && !product->isFree();
  const auto at = std::find(uiElements_.begin(), uiElements_.end(), payPointsImageView_);
  if (points && at == uiElements_.end()) {
    uiElements_.push_back(payPointsImageView_);
    // Taking the price's alpha keeps the two in step: 0 while the screen is hidden for a step, so
    // they fade in together, and 1 when a product is picked from the strip, where no fade follows.
    payPointsImageView_->setAlpha(priceLabel_->alpha());
  } else if (!points && at != uiElements_.end()) {
    uiElements_.erase(at);
    payPointsImageView_->setAlpha(0);
  }

  // The store's answers (subscription, description, the film and how many
  // products sell it) block on the middleware: a worker finds them, the
  // main queue shows them unless another presentation began meanwhile.
  const std::uint64_t generation = ++presentation_;
  const bool package = product->isPackage();
  // Being a package wins: a package that also has variants is shown as a package.
  const bool multi = !package && model->hasVariants();
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  dispatch::global()->async([weak, product, model, generation, package, multi, callback] {
    auto found = std::make_shared<ProductLookups>();
    found->inSubscription = model->isInUsersSubscription();
    found->details = model->productDetailsWithDescription(true);
    if (!package) {
      const auto items = product->contentItems();
      found->film = items.empty() ? nullptr : items.front();
      auto store = KOLSdk::sharedInstance().store();
      // The second, slower way to a film is tried only for a single-item product that lists no
      // contents, and only when it is a KLProduct. A product with variants does without.
      if (!found->film && !multi) {
        if (auto older = std::dynamic_pointer_cast<KLProduct>(product)) {
          if (auto contents = store->contentItemsInProduct(*older); contents && !contents->empty()) {
            found->film = contents->front();
          }
        }
      }
      if (auto film = std::dynamic_pointer_cast<KOLContent>(found->film)) {
        found->productsWithFilm = store->numberOfProductsIncluded(*film);
      }
      // Built on the worker with the other answers; whether it may be shown is decided later, by
      // the parental lock.
      if (found->film) found->filmDescription = ContentViewModel::initWithContent(found->film)->detailedDescription();
    }
    dispatch::main()->async([weak, product, model, generation, found, package, multi, callback] {
      auto self = weak.lock();
      if (!self) return;
      // Checked on the main queue, right before the views are touched. Everything inside belongs
      // to this presentation; only the callback below runs regardless.
      if (generation == self->presentation_) {
        if (package) {
          SystemLog::write("\n\n PRESENTING PACKAGE \n\n");
          self->descriptionLabel_->setAttributedText(found->details);
          self->characteristicsWrapper_->setHidden(true);
          self->p_updateProductPackageView(product, model);
          // p_updateProductPackageView has just asked for the package's full list. This second
          // request raises optionsGeneration_, so the full list is dropped when it arrives and
          // only the parental options reach the menu. The order of the two calls is what makes the
          // restricted list win.
          if (!found->inSubscription) self->loadOptions(product, nullptr, true);
        } else if (multi) {
          SystemLog::write("\n\n PRESENTING MULTIVARIANTS PRODUCT \n\n");
          self->descriptionLabel_->setAttributedText(found->details);
          self->characteristicsWrapper_->setHidden(false);
          self->p_updateMultivariantProductView(product, model);
          if (found->film) {
            KLImageHelper::loadImage(ContentViewModel::initWithContent(found->film)->image(), self->posterImageView_, 2);
            if (auto info = found->film->contentInfo()) {
              self->imdbRating_->setText(plainRating(info->imdbRating()));
              self->rottenTomatoeRating_->setText(plainRating(info->rottenTomatoes(), "%"));
            }
          }
          // The last argument keeps only the parental options when the user's subscriptions don't
          // include the product.
          self->loadOptions(product, nullptr, !found->inSubscription);
        } else {
          SystemLog::write("\n\n PRESENTING SINGLE ITEM PRODUCT \n\n");
          self->characteristicsWrapper_->setHidden(false);
          self->p_updateSingleVariantProductView(product, model);
          if (found->film) {
            // Must precede the options, description and price below: it requests the film's
            // options, writes the film's description alone and empties the price, and the later
            // lines replace what this presentation needs otherwise.
            self->p_updateViewWithContent(found->film, found->productsWithFilm);
          } else {
            // Without its film there is nothing to rate or to list: no empty
            // rating badges, no lone "/", the product's own picture.
            self->p_rottenTomatoeRatingHidden(true);
            self->p_imdbRatingHidden(true);
            self->characteristicsWrapper_->setHidden(true);
            KLImageHelper::loadImage(model->image(), self->posterImageView_, 2);
          }
          // No list is requested in this branch: with a film, p_updateViewWithContent has already
          // asked for one, and here only the menu view has to exist and be visible.
          if (!found->inSubscription) {
            self->availabilityLabel_->setText(details::appOwnText("RAZIV_CONTENT_NOT_IN_SUBSCRIPTION_TEXT_SHORT"));
            self->availabilityLabel_->setHidden(false);
            self->loadVodActionMenu();
          } else if (product->isPurchaseEnabled() || product->isFree()) {
            // The film's list even without its film: no Watch or Fling that
            // would play nothing.
            self->loadOptions(product, found->film, false, true);
          } else {
            self->availabilityLabel_->setText(details::appOwnText("RAZIV_PURCHASE_CALL_OPERATOR"));
            self->availabilityLabel_->setHidden(false);
            // The product can be neither bought nor had for free, so its general list is
            // requested. Being the later request, it replaces the film's list asked for by
            // p_updateViewWithContent.
            self->loadOptions(product, nullptr, false);
          }
          // The product's details, then (unless locked) the film's.
          platform::ui::AttributedString text = found->details;
          // Starts from the product's details again, because p_updateViewWithContent has put only
          // the film's text in the label. A locked product ends here, with nothing of the film's
          // description.
          if (!model->isParentalyLocked()) {
            if (!found->inSubscription) text.append(platform::ui::AttributedString("\n\n"));
            text.append(found->filmDescription);
          }
          self->descriptionLabel_->setAttributedText(text);
          // Restores the price that p_updateViewWithContent emptied.
          self->priceLabel_->setText(model->price());
        }
        // The texts, hidden blocks and ratings set above all change heights, so one layout follows
        // them. The variant icons and the price range arrive later and lay out again themselves.
        self->layoutViews();
      }
      if (callback) callback();
    });
  });
}

void KLContentOptionsProductViewController::p_updateProductPackageView(const KLProductPtrProtocol& product,
                                                                       const std::shared_ptr<ProductViewModel>& model) {
  p_rottenTomatoeRatingHidden(true);
  p_imdbRatingHidden(true);
  const std::string several = productText("RAZIV_PRODUCT_CONTAINS_SEVERAL_MOVIES");
  subtitleLabel_->setText(several);
  recommendationsView_->titleLabel()->setText(several);
  KLImageHelper::loadImage(model->image(), posterImageView_, 2);
  KLList<KLContentProtocol> films;
  for (const auto& item : product->contentItems()) {
    // Films without a mobile media resource are left out of the strip, though they still belong to
    // the package.
    if (item && item->hasMobileMediaResource()) films.push_back(item);
  }
  // Sorted by title; a film without one counts as an empty string and comes first. The sort is
  // stable, so films with equal titles keep the product's order.
  std::stable_sort(films.begin(), films.end(),
                   [](const KLContentPtr& a, const KLContentPtr& b) { return a->title().value_or("") < b->title().value_or(""); });
  Array items;
  for (const auto& film : films) {
    // The strip is given KOLContent records only, the type didSelectRecommendetContent expects
    // back; other kinds of content are skipped.
    if (auto record = std::dynamic_pointer_cast<KOLContent>(film)) items.push_back(Any::object<KOLContent>(record));
  }
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  dispatch::after(0.2, dispatch::main(), [weak, items] {
    if (auto self = weak.lock()) self->recommendationsView_->setContentData(items, {}, 2);
  });
  // Outside the user's subscriptions only the parental kinds stay; that
  // list is asked for by the caller, which knows the answer.
  (void)model;
  loadOptions(product, nullptr, false);
}

// Draws the variants and requests the strip and the active subscriptions. The price label was
// emptied by updateViewWithProduct and stays so until the subscriptions answer, since the range is
// worked out from their ids.
void KLContentOptionsProductViewController::p_updateMultivariantProductView(
    const KLProductPtrProtocol& product, const std::shared_ptr<ProductViewModel>& model) {
  p_rottenTomatoeRatingHidden(false);
  p_imdbRatingHidden(false);
  p_showContentVariants(model->variants());
  loadRecommendedProducts();
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  // Read on the main queue while this presentation is the current one, so the late answer can tell
  // whether another product has been opened since.
  const std::uint64_t generation = presentation_;
  KolvaneSdk::sharedInstance().subscriptionsApi()->allActive(
      [weak, model, generation](std::optional<SubscriptionList> active, platform::ErrorPtr) {
        std::vector<std::string> ids;
        // A failed request is treated like a user without subscriptions: the id list is empty and
        // the model still gives a range. Subscriptions without an id are passed over.
        for (const auto& s : active.value_or(SubscriptionList{})) {
          if (s && s->id()) ids.push_back(*s->id());
        }
        // The labels are changed on the main queue only. The ids are copied into the block, as the
        // answer's own list doesn't outlive the callback.
        dispatch::main()->async([weak, model, generation, ids] {
          auto self = weak.lock();
          if (!self || generation != self->presentation_) return;
          self->priceLabel_->setText(model->priceRangeForActiveSubscriptions(ids));
          self->layoutViews();
        });
      });
  (void)product;
}

void KLContentOptionsProductViewController::p_updateSingleVariantProductView(
    const KLProductPtrProtocol&, const std::shared_ptr<ProductViewModel>&) {
  p_rottenTomatoeRatingHidden(false);
  p_imdbRatingHidden(false);
  loadRecommendedProducts();
}

// Fills the strip for products that aren't packages. When the store gives no list, an empty one is
// handed over, which replaces what the strip showed before.
void KLContentOptionsProductViewController::loadRecommendedProducts() {
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  KOLSdk::sharedInstance().store()->recommendationsWithCompletionHandler(
      [weak](std::optional<KOLStore::AnyProductList> products, platform::base::ErrorPtr) {
        auto self = weak.lock();
        if (!self) return;
        Array items;
        for (const auto& p : products.value_or(KOLStore::AnyProductList{})) items.push_back(Any::object<KLProductProtocol>(p));
        self->recommendationsView_->setContentData(items, {}, 8);
      });
}

void KLContentOptionsProductViewController::p_showProductsWithFilm(std::uint64_t count) {
  // The text appears from two products upwards; with 0 or 1 the label is emptied, which also
  // clears the subtitle of the item shown before.
  subtitleLabel_->setText(count >= 2 ? productText("RAZIV_CONTENT_AVAILABLE_IN_SEVERAL_PRODUCTS") : std::string());
}

// Shows a film, either as part of a single-item product or on its own after a step or a pick from
// the strip. The product path passes the count its worker has found; the other two pass none, and
// the count is looked up below. Those two must raise presentation_ before calling, or a product
// lookup still running would write over the film.
void KLContentOptionsProductViewController::p_updateViewWithContent(const KLContentPtr& content,
                                                                    std::optional<std::uint64_t> productsWithFilm) {
  if (!content) return;
  // Remembered so that the late product count can be checked against the film on screen.
  content_ = content;
  auto record = std::dynamic_pointer_cast<KOLContent>(content);
  if (record && !record->variants().empty()) {
    characteristicsWrapper_->setHidden(false);
    p_showContentVariants(record->variants());
  }
  p_rottenTomatoeRatingHidden(false);
  p_imdbRatingHidden(false);
  // A film with contentInfo but no value for a rating shows "/", just as one without contentInfo
  // does.
  if (auto info = content->contentInfo()) {
    const auto imdb = info->imdbRating();
    imdbRating_->setText(imdb.isNull() ? std::string("/")
                                       : Util::sharedUtil().round(imdb.doubleValue(), 2,
                                                                  platform::foundation::NumberFormatter::RoundingMode::up));
    rottenTomatoeRating_->setText(plainRating(info->rottenTomatoes(), "%"));
  } else {
    imdbRating_->setText("/");
    rottenTomatoeRating_->setText("/");
  }
  // The options are built for this film within the current product_. Without a product loadOptions
  // returns at once and the menu stays as it is.
  loadOptions(product_, content, false);
  auto model = ContentViewModel::initWithContent(content);
  titleLabel_->setText(model->title());
  // An unknown count is shown as 0 first, so the previous film's subtitle doesn't linger while the
  // store is asked.
  p_showProductsWithFilm(productsWithFilm.value_or(0));
  auto film = std::dynamic_pointer_cast<KOLContent>(content);
  if (!productsWithFilm && film) {
    // The store's count blocks on the middleware: a worker asks, the main
    // queue shows it while the same film is still shown.
    std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
    const std::uint64_t generation = presentation_;
    dispatch::global()->async([weak, film, generation] {
      const auto count = KOLSdk::sharedInstance().store()->numberOfProductsIncluded(*film);
      dispatch::main()->async([weak, film, generation, count] {
        auto self = weak.lock();
        // Both checks are needed together: the number rules out a later presentation, the pointer
        // a film replaced within the same one.
        if (self && generation == self->presentation_ && self->content_ == film) {
          self->p_showProductsWithFilm(count);
          self->layoutViews();
        }
      });
    });
  }
  // A film has no price of its own here. When it is shown as part of a product,
  // updateViewWithProduct writes the product's price back afterwards.
  priceLabel_->setText(std::string());
  descriptionLabel_->setAttributedText(model->detailedDescription());
  KLImageHelper::loadImage(model->image(), posterImageView_, 4);
  layoutViews();
}

void KLContentOptionsProductViewController::p_imdbRatingHidden(bool hidden) {
  imdbRating_->setHidden(hidden);
  imdbLogo_->setHidden(hidden);
}

void KLContentOptionsProductViewController::p_rottenTomatoeRatingHidden(bool hidden) {
  rottenTomatoeRating_->setHidden(hidden);
  rottenTomatoeLogo_->setHidden(hidden);
}

// ---- Options ----

KLContentOptions KLContentOptionsProductViewController::contentOptionForProduct(const KLProductPtrProtocol& product,
                                                                                const KLContentPtr& content) {
  return KLContentOptionsManager::provideOptionsForContent(content, product, 2);
}

KLContentOptions KLContentOptionsProductViewController::contentOptionForProduct(const KLProductPtrProtocol& product) {
  return KLContentOptionsManager::provideOptionsForProduct(product);
}

void KLContentOptionsProductViewController::loadOptions(const KLProductPtrProtocol& product, const KLContentPtr& film,
                                                        bool onlyParental, bool asFilm) {
  if (!product) return;
  loadVodActionMenu();
  // Counted apart from presentation_, because one presentation can ask for several lists. The last
  // request made wins, whichever worker finishes first: if requests 4 and 5 overlap and 4 ends
  // last, it no longer equals the counter and is dropped.
  const std::uint64_t generation = ++optionsGeneration_;
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  // The builders ask the managers and the store: off the main thread.
  dispatch::global()->async([weak, product, film, onlyParental, asFilm, generation] {
    // asFilm picks the film's builder even when film is null. Without it, a missing film would
    // lead to the product's builder and another set of options.
    KLContentOptions options =
        film || asFilm ? contentOptionForProduct(product, film) : contentOptionForProduct(product);
    // Used for products outside the user's subscriptions: everything but locking and unlocking is
    // removed, and the result may be empty.
    if (onlyParental) {
      KLContentOptions kept;
      for (const auto& option : options) {
        const auto type = option->type();
        if (type == KLContentOptionActionTypeParentalLock || type == KLContentOptionActionTypeParentalUnlock) {
          kept.push_back(option);
        }
      }
      options = kept;
    }
    dispatch::main()->async([weak, product, options, generation] {
      auto self = weak.lock();
      // Whether a purchase is in doubt is asked as the list is shown: it
      // may have arisen while the list was built.
      if (self && generation == self->optionsGeneration_) self->setContentOptions(p_optionsInDoubt(*product, options));
    });
  });
}

// Returns the list unchanged unless the purchase is in doubt. Otherwise the check option goes
// first and everything that could buy again is left out: Purchase and ParentalLock become
// CheckPurchase and ParentalLock. An earlier check option is dropped too, so filtering a list
// twice still leaves just one.
KLContentOptions KLContentOptionsProductViewController::p_optionsInDoubt(const KLProductProtocol& product,
                                                                         const KLContentOptions& options) {
  if (!KLContentOptionsManager::isPurchaseInDoubt(product)) return options;
  KLContentOptions kept{KLContentOptionAction::initWithType(KLContentOptionActionTypeCheckPurchase, true)};
  for (const auto& option : options) {
    if (!option) continue;
    const auto type = option->type();
    if (type == KLContentOptionActionTypePurchase || type == KLContentOptionActionTypePurchasePackage ||
        type == KLContentOptionActionTypePreorder || type == KLContentOptionActionTypeCheckPurchase) {
      continue;
    }
    kept.push_back(option);
  }
  return kept;
}

// Makes the menu on first use and afterwards only shows it, so it can be called freely. The
// container must exist by then, which viewDidLoad ensures.
void KLContentOptionsProductViewController::loadVodActionMenu() {
  if (!vodActionMenuView_) {
    vodActionMenuView_ = std::make_shared<KLContentOptionsVodActionMenu>(menuContainerView_->bounds());
    // The screen's own poster stands beside the menu: the menu shows none.
    vodActionMenuView_->imageView()->setHidden(true);
    vodActionMenuView_->setNeedsLayout();
    vodActionMenuView_->setDelegate(selfProduct());
    // The menu is as tall as its options; the page scrolls, not the menu.
    vodActionMenuView_->optionsView()->setAlwaysBounceVertical(false);
    menuContainerView_->addSubview(vodActionMenuView_);
  }
  vodActionMenuView_->setHidden(false);
}

void KLContentOptionsProductViewController::setContentOptions(const KLContentOptions& options) {
  loadVodActionMenu();
  // Recorded at once, even if the menu gets the list later, so that updateViewWithProduct filters
  // the newest list when a purchase is in doubt.
  contentOptions_ = options;
  const std::uint64_t order = ++optionsHandedOver_;
  if (order > 1) {
    // A later list (a purchase, a favourite, the parental lock, a step)
    // answers the user: the menu shows it at once.
    p_giveMenuOptions(order, options);
    return;
  }
  // The first list comes right after the views were built: it waits for
  // them to settle.
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  dispatch::after(0.2, dispatch::main(), [weak, order, options] {
    if (auto self = weak.lock()) self->p_giveMenuOptions(order, options);
  });
}

void KLContentOptionsProductViewController::p_giveMenuOptions(std::uint64_t order, const KLContentOptions& options) {
  // The last list handed over wins: a delayed one that lands after a
  // later list is dropped.
  if (order <= optionsInMenu_ || !vodActionMenuView_) return;
  optionsInMenu_ = order;
  vodActionMenuView_->setContentOptions(options);
  layoutViews();  // the menu's height follows its options
}

// ---- Characteristics ----

void KLContentOptionsProductViewController::p_showContentVariants(
    const std::optional<std::vector<KLContentMediaPtr>>& variants) {
  // Drawn after the current presentation step has finished.
  std::weak_ptr<KLContentOptionsProductViewController> weak = selfProduct();
  // The variants are copied into the block, so the caller's record needn't outlive the call.
  dispatch::main()->async([weak, variants] {
    if (auto self = weak.lock()) self->p_showContentVariantsOnMainThread(variants);
  });
}

void KLContentOptionsProductViewController::p_showContentVariantsOnMainThread(
    const std::optional<std::vector<KLContentMediaPtr>>& variants) {
  // No value at all means the variants are unknown: both language lists read "/" and the icons go.
  // An empty vector is different and takes the path below.
  if (!variants) {
    audiosLabel_->setText("/");
    subtitlesLabel_->setText("/");
    // Walks a copy of the subviews, since removing one changes the row's own list.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(contentCharacteristicsContainerView_->subviews())) {
      v->removeFromSuperview();
    }
    return;
  }
  const auto [is3D, qualities, subtitles, audios] = details::characteristicsOf(*variants);
  // All three kinds have to be missing. The blocks inside the wrapper are then hidden, captions
  // included; the next film that has something to show brings them back through the same line.
  const bool nothing = audios.empty() && subtitles.empty() && !qualities.empty() && qualities.front() == "not-available";
  for (const auto& v : characteristicsWrapper_->subviews()) v->setHidden(nothing);
  if (!audios.empty()) p_updateTextView(audiosLabel_, audios);
  if (!subtitles.empty()) p_updateTextView(subtitlesLabel_, subtitles);
  p_updateContentCharacteristicsIcons(qualities, is3D);
  layoutViews();
}

void KLContentOptionsProductViewController::p_updateTextView(const std::shared_ptr<ui::Label>& label,
                                                             const std::vector<std::string>& codes) {
  auto listed = [](const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    return "(" + text + ")";
  };
  SystemLog::write("Description options: " + listed(codes));
  std::vector<std::string> names;
  // Each code becomes a name on its own line. One that has no name is logged and left out, so
  // three codes with one unknown give two lines, and if none is known the label reads "/".
  for (const auto& code : codes) {
    if (auto name = KLContentOptionsViewController::p_localeDescriptionForLocaleCode(code)) {
      names.push_back(*name);
    } else {
      KLLogger::log(2, __func__, __LINE__, "Could not find locale description for: " + code);
    }
  }
  SystemLog::write("Localized description: " + listed(names));
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : "\n") + name;
  label->setText(names.empty() ? "/" : joined);
}

// Takes the qualities by value because it removes the "not-available" marker from them. The old
// icons are cleared first, so calling it again doesn't pile them up.
void KLContentOptionsProductViewController::p_updateContentCharacteristicsIcons(std::vector<std::string> qualities,
                                                                                bool is3D) {
  auto& row = contentCharacteristicsContainerView_;
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>(row->subviews())) v->removeFromSuperview();
  const bool rtl = Pavkit::isRTL();
  const double size = Pavkit::isPhone() ? 28 : 34;
  const double spacing = 2;
  // Icons are placed by hand from the leading edge, using the row's width as the last layout left
  // it. On a phone with a row of 108 they start at 0, 30, 60 left to right, and at 80, 50, 20
  // right to left.
  double x = rtl ? row->bounds().size.width - size : 0;
  if (auto at = std::find(qualities.begin(), qualities.end(), "not-available"); at != qualities.end()) {
    qualities.erase(at);
    auto label = std::make_shared<ui::Label>(ui::Rect{0, row->bounds().size.height / 2 - 6, 100, 12});
    label->setTextColor(KLThemeManager::sharedInstance().colorText());
    label->setText("/");
    row->addSubview(label);
  }
  auto sorted = KLContentOptionsViewController::sortedQualities(qualities);
  // Reversing the list and filling from the right cancel out, so the qualities read in the same
  // order from left to right in both directions. Only the 3D icon changes sides, as it is added
  // last.
  if (rtl) std::reverse(sorted.begin(), sorted.end());
  auto add = [&](const std::string& image, const std::string& accessibility) {
    auto icon = std::make_shared<ui::ImageView>(ui::Rect{x, 0, size, size});
    icon->setImage(ui::imageNamed(image));
    icon->setAccessibilityLabel(accessibility);
    row->addSubview(icon);
    x += rtl ? -(size + spacing) : size + spacing;
  };
  for (const auto& quality : sorted) {
    std::string capitalised = quality;
    // Image names have one capital only: "HD" becomes "Hd" and the picture is "qualityHd", while
    // the accessibility text keeps "HD". The casts to unsigned char are required, since tolower
    // and toupper are undefined for negative values.
    for (auto& c : capitalised) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!capitalised.empty()) capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
    add("quality" + capitalised, "quality " + quality);
  }
  if (is3D) add("content3d", "3D");
}

// ---- Stepping and the strip ----

void KLContentOptionsProductViewController::showNext() { step(true); }
void KLContentOptionsProductViewController::showPrevious() { step(false); }

// Both arrows end up here. The views are hidden before the new element is presented and fade in
// afterwards, so the texts change out of sight. The loader covers only this synchronous part; the
// store's answers come in later.
void KLContentOptionsProductViewController::step(bool forward) {
  if (!dataSource_) return;
  Util::showLoaderBlocking(true, true);
  p_hideUIElements();
  const Any element = forward ? dataSource_->nextElement() : dataSource_->previousElement();
  // Without a next or previous element the current item stays. The fade below still has to run, or
  // the views hidden above would remain invisible.
  if (!element.isNull()) {
    presentingProductItemIdx_ = static_cast<long>(dataSource_->currentIndex());
    p_presentElement(element);
  }
  p_fadeInUIElements();
  Util::hideLoader();
}

void KLContentOptionsProductViewController::p_presentElement(const Any& element) {
  if (auto product = element.getObject<KLProductProtocol>()) {
    product_ = product;
    updateViewWithProduct(product_);
  } else if (auto content = element.getObject<KOLContent>()) {
    // Makes any product lookup still under way obsolete, as p_updateViewWithContent doesn't raise
    // the number itself. product_ is left alone, so the film's options are still built for the
    // product it was opened from.
    ++presentation_;
    p_updateViewWithContent(content);
  }
}

bool KLContentOptionsProductViewController::respondsToRecommendation(
    KLContentOptionsRecommendationViewDelegate::Operation operation) const {
  using Op = KLContentOptionsRecommendationViewDelegate::Operation;
  // The strip's other operations are reported as not handled; these two correspond to
  // didSelectProduct and didSelectRecommendetContent.
  return operation == Op::selectProductAtIndex || operation == Op::selectContentAtIndex;
}

void KLContentOptionsProductViewController::didSelectProduct(const KLProductPtrProtocol& product, std::size_t) {
  if (!product) return;
  product_ = product;
  updateViewWithProduct(product_);
}

// Shows one film of the current product and makes the product's films the list that stepping
// walks, in place of the category's items. A content that isn't a KOLContent, or isn't found in
// the product, changes nothing.
void KLContentOptionsProductViewController::didSelectRecommendetContent(const Any& content, std::size_t) {
  auto film = content.getObject<KOLContent>();
  if (!film || !product_) return;
  // The product's contents are made anew on every read, so the film is
  // found by its content-info id, never by identity.
  const auto items = product_->contentItems();
  long index = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An item without an id is skipped, so two missing ids don't pass for a match.
    if (items[i] && items[i]->contentInfoId() && items[i]->contentInfoId() == film->contentInfoId()) {
      index = static_cast<long>(i);
      break;
    }
  }
  if (index < 0) return;
  presentingProductItemIdx_ = index;
  Array elements;
  for (const auto& item : items) {
    if (auto record = std::dynamic_pointer_cast<KOLContent>(item)) elements.push_back(Any::object<KOLContent>(record));
  }
  dataSource_ = std::make_shared<KLContentOptionsDataSource>(elements, static_cast<std::size_t>(index));
  ++presentation_;
  p_updateViewWithContent(items[static_cast<std::size_t>(index)]);
}

// Gives null without a product, for a negative index such as the initial -1, and past the end. The
// sign is tested before the cast, because a negative number turned into size_t becomes a huge one.
KLContentPtr KLContentOptionsProductViewController::contentItemAt(long index) const {
  if (!product_ || index < 0) return nullptr;
  const auto items = product_->contentItems();
  return static_cast<std::size_t>(index) < items.size() ? items[static_cast<std::size_t>(index)] : nullptr;
}

void KLContentOptionsProductViewController::closeOptionsView() {
  // The screen doesn't dismiss itself: it hands itself to the delegate that answers this
  // operation, and without one the button has no effect.
  if (auto container = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    container->dismissViewController(selfProduct());
  }
}

}  // namespace lumidor
