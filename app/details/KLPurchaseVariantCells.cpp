/*
 * Fills and lays out the table rows that show a purchasable item's period and price, and in the
 * larger cell also its audio and quality. Each cell serves as an item row, a heading row or an
 * empty row, depending on whether configure, configureAsHeader or clear is called. The helpers in
 * the unnamed namespace are shared, so both cells use the same label style, fonts, column rule and
 * price mark. Columns are placed by hand in layoutSubviews, and the pictures are then placed from
 * the frames of their labels.
 */
#include "details/KLPurchaseVariantCells.h"

#include <algorithm>
#include <cctype>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

std::string variantCellText(const char* key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The pay-points mark only for exactly "points".
void showVariantPriceSymbol(ui::ImageView& view, const KLText& symbol) {
  // The comparison is case-sensitive, and a missing symbol counts as no points.
  const bool points = symbol && *symbol == "points";
  // For other symbols the image is set to null and not just left alone, because a reused cell may
  // still show the mark.
  view.setImage(points ? platform::ui::imageNamed("payPointsIcon") : nullptr);
  view.setAccessibilityLabel(points ? "pay points" : "");
}

std::shared_ptr<ui::Label> variantCellLabel(ui::View& into) {
  auto label = std::make_shared<ui::Label>();
  label->setTextColor(KLThemeManager::sharedInstance().colorText());
  label->setTextAlignment(ui::TextAlignment::natural);
  // A narrow dialog shrinks a text to its column rather than cut it.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.6);
  into.addSubview(label);
  return label;
}

// Weight 0 is used for item rows and 3 for headings. Both configure methods set it each time,
// since a cell may have served as the other kind before.
void setVariantFonts(std::initializer_list<ui::Label*> labels, std::uint64_t weight) {
  auto font = KLThemeManager::sharedInstance().fontWithFontSize(3, weight);
  for (auto* label : labels) label->setFont(font);
}

// Places columns from the leading edge: each entry a view and its share of
// the width, a gap before the next; right to left they run from the right.
void placeVariantColumns(double width, double height, std::initializer_list<std::pair<ui::View*, double>> columns) {
  const bool rtl = pavkit::Pavkit::isRTL();
  constexpr double kGap = 6;
  double x = 8;
  // The margins of 8 on each side are taken off first; a cell narrower than 16 gives columns of
  // zero width, not negative ones.
  const double usable = std::max(0.0, width - 16);
  for (const auto& [view, share] : columns) {
    // Shares should add up to 1. For a width of 320 and shares 0.55 and 0.45, usable is 304: the
    // first column starts at 8 and is 167.2 - 6 = 161.2 wide, the second starts at 175.2 and is
    // 130.8 wide. Right to left they start at 150.8 and 14.
    const double w = usable * share;
    const double shown = std::max(0.0, w - kGap);
    view->setFrame(ui::Rect(rtl ? width - x - shown : x, 0, shown, height));
    x += w;
  }
}

// Call after placeVariantColumns, because it reads the price label's new frame. A price column
// from 175.2 to 306 puts the mark at 286, or at the column's left edge right to left.
void placeVariantSymbol(ui::ImageView& symbol, const ui::Rect& priceFrame, double height) {
  const double side = 20;
  const bool rtl = pavkit::Pavkit::isRTL();
  // Beside the price's far edge, inside its column.
  const double x = rtl ? priceFrame.origin.x : priceFrame.origin.x + priceFrame.size.width - side;
  symbol.setFrame(ui::Rect(x, (height - side) / 2, side, side));
}

}  // namespace

// Raises the first letter of each word and lowers the rest, so "FULL hd" becomes "Full Hd". Only
// white space starts a new word: "ultra-hd" becomes "Ultra-hd". The spacing is kept, and an empty
// text stays empty.
std::string capitalizedQuality(const std::string& quality) {
  std::string out = quality;
  bool wordStart = true;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isspace(u)) {
      wordStart = true;
      continue;
    }
    c = static_cast<char>(wordStart ? std::toupper(u) : std::tolower(u));
    wordStart = false;
  }
  return out;
}

// ---- single ----

KLPurchaseSingleVariantTableViewCell::KLPurchaseSingleVariantTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kIdentifier)) {
  periodLabel_ = variantCellLabel(*contentView());
  priceLabel_ = variantCellLabel(*contentView());
  priceSymbolImage_ = std::make_shared<ui::ImageView>();
  priceSymbolImage_->setContentMode(ui::ContentMode::scaleAspectFit);
  contentView()->addSubview(priceSymbolImage_);
  // Run by hand because the cell is built in code; it only sets colours, so running it again does
  // no harm.
  awakeFromNib();
}

void KLPurchaseSingleVariantTableViewCell::awakeFromNib() {
  // The dialog's colour shows through; a cell is not a white card.
  setBackgroundColor(ui::Color::clearColor());
  contentView()->setBackgroundColor(ui::Color::clearColor());
}

// A missing period or price leaves its label blank, which also removes the text of the row shown
// before.
void KLPurchaseSingleVariantTableViewCell::configure(const KLPurchasableItemProtocol& variant) {
  periodLabel_->setText(variant.period().value_or(""));
  priceLabel_->setText(variant.price().value_or(""));
  showVariantPriceSymbol(*priceSymbolImage_, variant.priceSymbol());
  setVariantFonts({periodLabel_.get(), priceLabel_.get()}, 0);
}

void KLPurchaseSingleVariantTableViewCell::configureAsHeader() {
  periodLabel_->setText(variantCellText("RAZIV_PURCHASE_PRODUCT_RENTAL_PERIOD_HEADER"));
  priceLabel_->setText(variantCellText("RAZIV_PURCHASE_PRODUCT_PRICE_HEADER"));
  setVariantFonts({periodLabel_.get(), priceLabel_.get()}, 3);
}

// Blanks the texts and the mark but leaves the fonts, which the next configure sets anyway.
void KLPurchaseSingleVariantTableViewCell::clear() {
  periodLabel_->setText("");
  priceLabel_->setText("");
  showVariantPriceSymbol(*priceSymbolImage_, std::nullopt);
}

void KLPurchaseSingleVariantTableViewCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto size = contentView()->bounds().size;
  // Runs before the symbol is placed, which depends on the price label's frame.
  placeVariantColumns(size.width, size.height, {{periodLabel_.get(), 0.55}, {priceLabel_.get(), 0.45}});
  placeVariantSymbol(*priceSymbolImage_, priceLabel_->frame(), size.height);
}

// ---- multi ----

KLPurchaseMultiVariantTableViewCell::KLPurchaseMultiVariantTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kIdentifier)) {
  periodLabel_ = variantCellLabel(*contentView());
  audiosLabel_ = variantCellLabel(*contentView());
  qualityLabel_ = variantCellLabel(*contentView());
  priceLabel_ = variantCellLabel(*contentView());
  qualityImageView_ = std::make_shared<ui::ImageView>();
  qualityImageView_->setContentMode(ui::ContentMode::scaleAspectFit);
  contentView()->addSubview(qualityImageView_);
  priceSymbolImage_ = std::make_shared<ui::ImageView>();
  priceSymbolImage_->setContentMode(ui::ContentMode::scaleAspectFit);
  contentView()->addSubview(priceSymbolImage_);
  // The constant serves as the side of the quality picture: layoutSubviews reads it and sets the
  // frame by hand. It has to exist before the first layout, hence its creation here with a
  // starting value of 28.
  constraint_quality_image_width_ =
      ui::LayoutConstraint::constraintWithItem(qualityImageView_, ui::LayoutAttribute::width, ui::LayoutRelation::equal,
                                               nullptr, ui::LayoutAttribute::notAnAttribute, 1, 28);
  awakeFromNib();
}

void KLPurchaseMultiVariantTableViewCell::awakeFromNib() {
  // The dialog's colour shows through; a cell is not a white card.
  setBackgroundColor(ui::Color::clearColor());
  contentView()->setBackgroundColor(ui::Color::clearColor());
}

void KLPurchaseMultiVariantTableViewCell::configure(const KLPurchasableItemProtocol& variant) {
  periodLabel_->setText(variant.period().value_or(""));
  std::string audio;
  const auto audios = variant.audios();
  // Only the first audio is shown, as the text the list holds; no list or an empty one gives a
  // blank column.
  if (const auto* list = audios.getArray(); list && !list->empty()) audio = list->front().stringValue();
  audiosLabel_->setText(audio);
  priceLabel_->setText(variant.price().value_or(""));
  showVariantPriceSymbol(*priceSymbolImage_, variant.priceSymbol());
  const std::string quality = variant.quality().value_or("");
  // Compared as delivered, before any change of letter case. This one value is shown as text in
  // place of a picture, and each branch clears what the other may have left in a reused cell.
  if (quality == "not-available") {
    qualityLabel_->setText(quality);
    qualityImageView_->setImage(nullptr);
  } else {
    qualityLabel_->setText("");
    qualityImageView_->setImage(platform::ui::imageNamed("quality" + capitalizedQuality(quality)));
    // Set before the layout is forced below, because layoutSubviews takes the picture's side from
    // this constant.
    constraint_quality_image_width_->setConstant(Util::isPad() ? 34 : 28);
    setNeedsLayout();
    layoutIfNeeded();
    setNeedsUpdateConstraints();
  }
  setVariantFonts({periodLabel_.get(), audiosLabel_.get(), qualityLabel_.get(), priceLabel_.get()}, 0);
}

void KLPurchaseMultiVariantTableViewCell::configureAsHeader() {
  periodLabel_->setText(variantCellText("RAZIV_PURCHASE_PRODUCT_RENTAL_PERIOD_HEADER"));
  priceLabel_->setText(variantCellText("RAZIV_PURCHASE_PRODUCT_PRICE_HEADER"));
  audiosLabel_->setText(variantCellText("RAZIV_PURCHASE_PRODUCT_AUDIOS_HEADER"));
  qualityLabel_->setText(variantCellText("RAZIV_PURCHASE_PRODUCT_QUALITY_HEADER"));
  setVariantFonts({periodLabel_.get(), audiosLabel_.get(), qualityLabel_.get(), priceLabel_.get()}, 3);
}

// Empties the quality picture as well as the texts and the price mark, so nothing of the former
// item stays visible.
void KLPurchaseMultiVariantTableViewCell::clear() {
  for (auto* label : {periodLabel_.get(), priceLabel_.get(), audiosLabel_.get(), qualityLabel_.get()}) label->setText("");
  showVariantPriceSymbol(*priceSymbolImage_, std::nullopt);
  qualityImageView_->setImage(nullptr);
}

void KLPurchaseMultiVariantTableViewCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto size = contentView()->bounds().size;
  // The four shares add up to 1. With a width of 320 the quality column starts at 8 + 304 * 0.55 =
  // 175.2 and is 57.76 - 6 = 51.76 wide.
  placeVariantColumns(size.width, size.height,
               {{periodLabel_.get(), 0.31}, {audiosLabel_.get(), 0.24}, {qualityLabel_.get(), 0.19}, {priceLabel_.get(), 0.26}});
  // The quality picture sits at the leading edge of the quality column.
  const auto q = qualityLabel_->frame();
  const double side = constraint_quality_image_width_->constant();
  // Right to left the leading edge is the right one: the same column then starts at 93.04, and a
  // picture of 28 goes to 93.04 + 51.76 - 28 = 116.8.
  const double x = pavkit::Pavkit::isRTL() ? q.origin.x + q.size.width - side : q.origin.x;
  qualityImageView_->setFrame(ui::Rect(x, (size.height - side) / 2, side, side));
  placeVariantSymbol(*priceSymbolImage_, priceLabel_->frame(), size.height);
}

}  // namespace lumidor
