/*
 * Builds the views of one film poster and refills them for every product the cell is given. The
 * constructor makes the views once, lays them out and adds the long press. setProduct then changes
 * only texts, picture, visibility and badge, and lays out again because the title's height depends
 * on its text. layoutSubviews repeats the layout only when the cell's size has changed. A long
 * press goes to the weakly held delegate with the product set last.
 */
#include "films/KLVodBrowseVODItemCollectionViewCell.h"

#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/ProductViewModel.h"
#include "middleware/records/KLStoreCategory.h"
#include "shell/controls/KLVODImageView.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TextMetrics.h"
#include "core/KLImageHelper.h"
#include "shell/KLShellText.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

namespace ui = platform::ui;
using pavkit::Pavkit;

namespace {
// The pre-order strip's room on each side of its caption.
constexpr double kStripMargin = 8;
}  // namespace

KLVodBrowseVODItemCollectionViewCell::KLVodBrowseVODItemCollectionViewCell(ui::Rect frame) : CollectionViewCell(frame) {
  build();
  layoutForSize(frame.size);
  // The handler holds a plain `this`, so the destructor detaches the recogniser. It acts on the
  // began state alone, so that one hold reports one long press however many states follow.
  longPressGestureRecognizer_ =
      std::make_shared<ui::LongPressGestureRecognizer>(this, [this](ui::GestureRecognizer& r) {
        if (r.state() == ui::GestureRecognizerState::began) longPressed();
      });
  addGestureRecognizer(longPressGestureRecognizer_);
}

KLVodBrowseVODItemCollectionViewCell::~KLVodBrowseVODItemCollectionViewCell() {
  if (longPressGestureRecognizer_) removeGestureRecognizer(longPressGestureRecognizer_);
}

void KLVodBrowseVODItemCollectionViewCell::build() {
  auto& theme = KLThemeManager::sharedInstance();
  imageView_ = std::make_shared<KLVODImageView>();
  contentView()->addSubview(imageView_);
  titleLabel_ = std::make_shared<ui::Label>();
  titleLabel_->setFont(theme.fontWithFontSize(2, 3));
  titleLabel_->setTextColor(theme.colorText());
  titleLabel_->setTextAlignment(ui::TextAlignment::natural);
  titleLabel_->setNumberOfLines(2);
  contentView()->addSubview(titleLabel_);
  preorderLabel_ = std::make_shared<ui::Label>();
  preorderLabel_->setBackgroundColor(theme.colorProgress());
  preorderLabel_->setTextColor(theme.colorText());
  preorderLabel_->setFont(theme.fontWithFontSize(2, 0));
  // The caption alone, centred: padding made of spaces is not measured (a
  // line's trailing spaces take no room) yet is drawn, which cut the caption.
  preorderLabel_->setText(shellText("RAZIV_PURCHASE_PREORDER"));
  preorderLabel_->setTextAlignment(ui::TextAlignment::center);
  // A caption longer than a narrow poster reads smaller rather than cut.
  preorderLabel_->setAdjustsFontSizeToFitWidth(true);
  preorderLabel_->setMinimumScaleFactor(0.6);
  preorderLabel_->setHidden(true);
  // A child of the poster, not of the content view: layoutForSize gives its frame in the poster's
  // coordinates.
  imageView_->addSubview(preorderLabel_);
  rightSeparatorView_ = std::make_shared<ui::View>();
  rightSeparatorView_->setBackgroundColor(theme.colorSeparator());
  contentView()->addSubview(rightSeparatorView_);
}

void KLVodBrowseVODItemCollectionViewCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const ui::Size size = bounds().size;
  // setProduct and the constructor lay out by themselves and record the size, so a pass at the
  // same size has nothing left to do here.
  if (!laidOutSize_ || laidOutSize_->width != size.width || laidOutSize_->height != size.height) layoutForSize(size);
}

void KLVodBrowseVODItemCollectionViewCell::layoutForSize(ui::Size size) {
  laidOutSize_ = size;
  const double W = size.width;
  const double H = size.height;
  // Room for two lines of title.
  if (!titleRoom_) titleRoom_ = 2 * ui::TextMetrics::sizeWithFont("Str", *titleLabel_->font()).height;
  const double T = *titleRoom_;
  // The margin is 6.9% of the height, half of it above the poster. With H = 200 and T = 40, m is
  // 13.8 and the poster 146.2 high and about 99.4 wide; it starts at 6.9, and the title starts at
  // 157.1, 4 below the poster's end.
  const double m = H * static_cast<double>(0.069f);
  // A cell made with the default empty frame has H = 0, which would give a negative height; the
  // poster is then empty until a real size comes.
  const double posterHeight = std::max(0.0, H - T - m);
  const double posterWidth = posterHeight * 0.68;
  imageView_->setFrame({(W - posterWidth) / 2, m / 2, posterWidth, posterHeight});
  calculatedLabelMaxSize_ = {posterWidth, T};
  ui::Rect title{imageView_->frame().origin.x, m / 2 + posterHeight + 4, posterWidth, T};
  // A blank title is not measured and keeps the full two-line room.
  if (titleLabel_->text() && !titleLabel_->text()->empty()) {
    title.size.height = std::min(
        T, ui::TextMetrics::fittingSize(*titleLabel_->text(), *titleLabel_->font(), {posterWidth, T}, 2).height);
  }
  titleLabel_->setFrame(title);
  const double border = imageView_->borderWidth();
  // The strip's own width, not its frame's: a first layout in an empty
  // frame must not leave it at a negative width for good. As wide as its
  // caption and a margin on each side, within the poster.
  if (!stripWidth_) stripWidth_ = preorderLabel_->sizeThatFits({1e6, 25}).width + 2 * kStripMargin;
  // The border is left free on both sides: a poster 100 wide with a border of 1 caps the strip at
  // 98. The outer max keeps the width from going negative while the poster is still empty.
  const double strip = std::max(0.0, std::min(*stripWidth_, posterWidth - 2 * border));
  // On the poster's leading corner: the right one right to left.
  const double stripX = Pavkit::isRTL() ? posterWidth - border - strip : border;
  // With a poster 100 wide, a border of 1 and a strip of 60, x is 1 left to right and 39 right to
  // left. The strip is 25 high and rests on the bottom border.
  preorderLabel_->setFrame({stripX, posterHeight - 25 - border, strip, 25});
  rightSeparatorView_->setFrame({W - 1, 0, 1, H});
}

// The cell may still show another product, so strip, separator, title, picture and badge are each
// set for both outcomes; a new part needs the same. A null product gives a blank title, the
// default picture, and neither strip nor badge.
void KLVodBrowseVODItemCollectionViewCell::setProduct(const std::shared_ptr<KLProductProtocol>& product,
                                                      const std::shared_ptr<KLStoreCategory>& category,
                                                      bool withSeparator) {
  product_ = product;
  category_ = category;
  auto viewModel = product ? ProductViewModel::initWithProduct(product) : nullptr;
  preorderLabel_->setHidden(!(viewModel && viewModel->isAvailableForPreorder()));
  rightSeparatorView_->setHidden(!withSeparator);

  titleLabel_->setText(viewModel ? viewModel->title() : "");
  // The title takes the height its text needs, up to two lines.
  layoutForSize(bounds().size);

  const std::string poster = product && product->imageUrl() ? *product->imageUrl() : "";
  if (!poster.empty()) {
    imageView_->showLoader();
    // The product's imageUrl only decides whether there is a picture to ask for; what is loaded is
    // the view model's image.
    KLImageHelper::loadImage(viewModel->image(), imageView_, KLImageHelper::kDefaultImageVod);
  } else {
    imageView_->setDefaultImage();
  }

  // The badge has no member of its own and is found by its tag, so no other view inside the poster
  // may use that tag.
  auto badge = imageView_->viewWithTag(kPackageBadgeTag);
  if (product && product->isPackage()) {
    // The badge of an earlier package serves this one too; adding another would stack them. This
    // return also skips whatever is placed after this block.
    if (badge) return;
    // Read after layoutForSize, so it is the poster's current width: 120 gives a badge 100 wide
    // and a label about 67 wide.
    const double width = imageView_->frame().size.width;
    auto image = Util::getTimeImageWithCurveDirection(1);
    if (image) image = image->resizableImageWithCapInsets({0, 0, -10, Pavkit::isPad() ? 30.0 : 60.0});
    auto badgeView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, width / 1.2, 30});
    badgeView->setBackgroundColor(ui::Color::clearColor());
    badgeView->setImage(image);
    badgeView->setTag(kPackageBadgeTag);
    auto label = std::make_shared<ui::Label>(ui::Rect{4, 0, width / 1.8, 30});
    label->setFont(KLThemeManager::sharedInstance().fontWithFontSize(2, 0));
    label->setTextColor(ui::Color::whiteColor());
    label->setText(shellText("RAZIV_PACKAGE"));
    badgeView->addSubview(label);
    imageView_->addSubview(badgeView);
  } else if (badge) {
    badge->removeFromSuperview();
  }
}

void KLVodBrowseVODItemCollectionViewCell::longPressed() {
  // The lock keeps the delegate alive during the call, and a delegate already gone means nothing
  // happens. The product is null when none has been set.
  if (auto delegate = delegate_.lock()) delegate->didLongPressProduct(product_);
}

}  // namespace lumidor
