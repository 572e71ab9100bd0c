/*
 * Shows one poster tile with a title and details for a film, a promotion, a product or a bookmark.
 * A bookmark's film is looked up on a background queue and then shown through setMovie on the main
 * queue. Two fields tie the setters together: configuration_ is raised by each of them, so a late
 * lookup can tell that the cell has moved on, and movieId_ holds the film a long press reports, or
 * null for content that is not a film.
 */
#include "shell/KLShellText.h"
#include "shell/controls/KLContentSearchVODCollectionViewCell.h"

#include "core/KLEventManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/DetailsText.h"
#include "store/ProductViewModel.h"
#include "store/KLMovieManager.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KOLContent.h"
#include "pavkit/Pavkit.h"
#include "pipeline/Promotion.h"
#include "platform/base/Format.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
namespace dispatch = platform::dispatch;
using platform::base::Any;
using platform::base::format;
using pavkit::Pavkit;

namespace {

ui::AttributedString posterStyledText(const std::string& text, std::uint64_t size, std::uint64_t weight) {
  ui::TextAttributes attributes;
  attributes.font = KLThemeManager::sharedInstance().fontWithFontSize(size, weight);
  return ui::AttributedString(text, attributes);
}

}  // namespace

KLContentSearchVODCollectionViewCell::KLContentSearchVODCollectionViewCell()
    : KLContentSearchVODCollectionViewCell(ui::Rect()) {}

KLContentSearchVODCollectionViewCell::KLContentSearchVODCollectionViewCell(ui::Rect frame) : CollectionViewCell(frame) {
  // The order matters: awakeFromNib styles the views that buildViews creates, so it would meet
  // null pointers if it ran first. It is called by hand because the views are built in code.
  setup();
  buildViews();
  awakeFromNib();
}

void KLContentSearchVODCollectionViewCell::setup() {
  longPressGestureRecognizer_ = std::make_shared<ui::LongPressGestureRecognizer>(
      this, [this](ui::GestureRecognizer& recognizer) { longPressEvent(recognizer); });
  addGestureRecognizer(longPressGestureRecognizer_);
}

void KLContentSearchVODCollectionViewCell::buildViews() {
  // The cell's layout (its nib's role): a framed poster above the title and
  // the details text, the separator along the right edge.
  containerView = std::make_shared<ui::View>();
  contentView()->addSubview(containerView);
  vodImageView = std::make_shared<ui::ImageView>();
  containerView->addSubview(vodImageView);
  titleLabel = std::make_shared<ui::Label>();
  contentView()->addSubview(titleLabel);
  textLabel = std::make_shared<ui::Label>();
  contentView()->addSubview(textLabel);
  preorderLabel = std::make_shared<ui::Label>();
  // Added to the container after the image view, so the badge is drawn over the poster.
  containerView->addSubview(preorderLabel);
  rightSeparatorView = std::make_shared<ui::View>();
  contentView()->addSubview(rightSeparatorView);
  setNeedsLayout();
}

void KLContentSearchVODCollectionViewCell::awakeFromNib() {
  CollectionViewCell::awakeFromNib();
  auto& theme = KLThemeManager::sharedInstance();
  vodImageView->setContentMode(ui::ContentMode::scaleAspectFill);
  vodImageView->setClipsToBounds(true);
  containerView->layer()->setBorderWidth(3);
  containerView->layer()->setBorderColor(ui::Color::darkGrayColor());
  titleLabel->setFont(theme.fontWithFontSize(2, 0));
  titleLabel->setTextColor(theme.colorText());
  titleLabel->setTextAlignment(ui::TextAlignment::natural);
  textLabel->setNumberOfLines(0);
  textLabel->setTextAlignment(ui::TextAlignment::natural);
  textLabel->setFont(theme.fontWithFontSize(1, 0));
  textLabel->setTextColor(theme.colorText());
  rightSeparatorView->setBackgroundColor(theme.colorSeparator());
  preorderLabel->setBackgroundColor(theme.colorProgress());
  preorderLabel->setTextColor(theme.colorText());
  preorderLabel->setFont(theme.fontWithFontSize(2, 0));
  // The badge reads the app's own text, not a downloaded one; none when the
  // app has no text for it.
  std::string preorder = details::appOwnText("RAZIV_PURCHASE_PREORDER");
  // Getting the key itself back is taken to mean that there is no text for it.
  if (preorder == "RAZIV_PURCHASE_PREORDER") preorder.clear();
  preorderLabel->setText(format("  %@  ", preorder));
  // layoutSubviews reads the badge's size back from its frame, so a change of its text needs
  // another sizeToFit.
  preorderLabel->sizeToFit();
  preorderLabel->setHidden(true);
}

void KLContentSearchVODCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = contentView()->bounds().size;
  const double margin = 10;
  const double width = std::max(0.0, size.width - 2 * margin);
  // The poster takes the width, leaving two lines below for the title and
  // the start of the details text.
  const double titleHeight = 24;
  // A cell 300 high gives a poster of 300 - 24 - 20 - 16 = 240. The title then starts at 254 and
  // the details at 278, with 22 points left for them.
  const double posterHeight = std::max(0.0, size.height - titleHeight - 2 * margin - 16);
  containerView->setFrame({margin, margin, width, posterHeight});
  vodImageView->setFrame(containerView->bounds());
  const ui::Size badge = preorderLabel->frame().size;
  // The badge sits flush with the trailing edge of the poster, 8 points below its top.
  preorderLabel->setFrame({Pavkit::isRTL() ? 0 : width - badge.width, 8, badge.width, badge.height});
  titleLabel->setFrame({margin, margin + posterHeight + 4, width, titleHeight});
  const double textY = margin + posterHeight + 4 + titleHeight;
  textLabel->setFrame({margin, textY, width, std::max(0.0, size.height - textY)});
  rightSeparatorView->setFrame({size.width - 1, margin, 1, std::max(0.0, size.height - 2 * margin)});
}

void KLContentSearchVODCollectionViewCell::setMovie(const std::shared_ptr<KLMovie>& movie, bool withSeparator) {
  layoutIfNeeded();  // the poster is asked for at its size
  // Raising the count makes a bookmark lookup that is still running stale, so its film cannot
  // replace this one.
  ++configuration_;
  rightSeparatorView->setHidden(!withSeparator);
  if (!movie) {
    movieId_ = Any();
    titleLabel->setText("");
    vodImageView->setImage(nullptr);
    return;
  }
  movieId_ = movie->id();
  titleLabel->setText(movie->title().value_or(""));
  textLabel->setAttributedText(getFormattedTextForMovie(*movie));
  // The badge may still be showing from a product this cell held before.
  preorderLabel->setHidden(true);
  KLImageHelper::loadImage(movie->coverUrl(), vodImageView, KLImageHelper::kDefaultImageVod);
}

void KLContentSearchVODCollectionViewCell::setPromotion(const std::shared_ptr<Promotion>& promotion,
                                                        bool withSeparator) {
  layoutIfNeeded();  // the poster is asked for at its size
  ++configuration_;
  rightSeparatorView->setHidden(!withSeparator);
  // A promotion is no film: a long press must not report one shown before.
  // The pre-order badge is left as it is: only the promotions grid, which
  // shows nothing else, sets promotions.
  movieId_ = Any();
  if (!promotion) {
    titleLabel->setText("");
    vodImageView->setImage(nullptr);
    return;
  }
  auto viewModel = promotion->viewModel();
  titleLabel->setText(viewModel->title());
  const std::string raw = viewModel->text();
  // If removing the tags yields nothing, the raw text is shown instead.
  textLabel->setText(Util::removeHtmlTags(raw, nullptr).value_or(raw));
  KLImageHelper::loadImage(viewModel->picture(), vodImageView, KLImageHelper::kDefaultImageVod);
}

void KLContentSearchVODCollectionViewCell::setProduct(const std::shared_ptr<KLProduct>& product, bool withSeparator) {
  layoutIfNeeded();  // the poster is asked for at its size
  ++configuration_;
  rightSeparatorView->setHidden(!withSeparator);
  movieId_ = Any();
  auto viewModel = ProductViewModel::initWithProduct(product);
  if (!viewModel) return;
  titleLabel->setText(viewModel->title());
  const auto contents = product->contentItems();
  // The genres come from the first content item alone and are joined with commas, as in "Drama,
  // Comedy". A product with no content items gets an empty details text.
  if (!contents.empty() && contents.front()) {
    std::string genres;
    const Any list = contents.front()->genres();
    if (const auto* array = list.getArray()) {
      for (const auto& genre : *array) {
        if (!genres.empty()) genres += ", ";
        genres += genre.stringValue();
      }
      textLabel->setText(genres);
    }
  } else {
    textLabel->setText("");
  }
  KLImageHelper::loadImage(viewModel->image(), vodImageView, KLImageHelper::kDefaultImageVod);
  preorderLabel->setHidden(!viewModel->isAvailableForPreorder());
}

void KLContentSearchVODCollectionViewCell::setBookmarkData(const std::shared_ptr<KLBookmark>& bookmark,
                                                           bool withSeparator) {
  // The count taken here is compared when the lookup returns. If it is 5 now and another setter
  // runs meanwhile, the cell is at 6 and the film found is dropped.
  const std::uint64_t configuration = ++configuration_;
  const std::string contentUid = bookmark ? bookmark->contentUid().value_or("") : "";
  std::weak_ptr<KLContentSearchVODCollectionViewCell> weak =
      std::static_pointer_cast<KLContentSearchVODCollectionViewCell>(shared_from_this());
  // The lookup stays off the main thread, while the cell's views are only touched back on it. The
  // weak reference lets the cell go away during the lookup.
  dispatch::global()->async([weak, contentUid, withSeparator, configuration] {
    auto movie = KLMovieManager::getMovieById(contentUid, nullptr);
    dispatch::main()->async([weak, movie, withSeparator, configuration] {
      auto cell = weak.lock();
      // A cell reused for other content since keeps that content.
      if (!cell || cell->configuration_ != configuration) return;
      cell->setMovie(movie, withSeparator);
    });
  });
}

ui::AttributedString KLContentSearchVODCollectionViewCell::getFormattedTextForMovie(const KLMovie& movie) {
  // Builds up to three lines: duration with age rating, then director, then cast. What is missing
  // is left out without a blank line. A duration of 5400 and an age rating of 12 start the text
  // with 90 and the minutes text, a middle dot, and the rating prefix followed by "-12".
  std::string info;
  if (movie.duration() > 0) {
    info = format("%li %@", static_cast<long>(movie.duration() / 60), shellText("RAZIV_TIME_MINUTES_SHORT"));
  }
  if (movie.ageRating() > 0) {
    if (!info.empty()) info += "\u00B7";
    info += format("%@-%li", shellText("RAZIV_AGE_RATING_PREFIX"), static_cast<long>(movie.ageRating()));
  }
  ui::AttributedString result;
  if (!info.empty()) result.append(posterStyledText(info, 2, 4));
  const bool rtl = Pavkit::isRTL();
  auto part = [&](const std::string& key, const std::string& value) {
    if (value.empty()) return;
    // The line break goes in front of a part and only when something precedes it, so the text
    // neither starts nor ends with an empty line.
    if (result.length() > 0) result.append(ui::AttributedString("\n"));
    // Right to left, the value is appended before its label and the colon leads the label, the
    // mirror image of the other order.
    const std::string label = rtl ? " :" + shellText(key) : shellText(key) + ": ";
    if (rtl) {
      result.append(posterStyledText(value, 2, 0));
      result.append(posterStyledText(label, 1, 4));
    } else {
      result.append(posterStyledText(label, 1, 4));
      result.append(posterStyledText(value, 2, 0));
    }
  };
  part("RAZIV_CONTENT_OPTION_DIRECTOR", movie.director().value_or(""));
  part("RAZIV_CONTENT_OPTION_CASTING", movie.cast().value_or(""));
  if (result.length() > 0) {
    if (auto color = KLThemeManager::sharedInstance().colorText()) {
      // The pieces carry only a font, so the colour is laid over the whole text once it is
      // complete.
      result.addAttribute(ui::AttributeName::foregroundColor, *color, {0, result.length()});
    }
  }
  return result;
}

void KLContentSearchVODCollectionViewCell::longPressEvent(ui::GestureRecognizer& recognizer) {
  // A long press passes through several states, and acting on began alone posts one event per
  // press. A null id, as after a promotion or a product, posts nothing.
  if (recognizer.state() != ui::GestureRecognizerState::began || movieId_.isNull()) return;
  KLEventManager::postEvent(KLEventSearchCellViewLongPressed, platform::base::Dictionary{{"movieId", movieId_}});
}

}  // namespace lumidor
