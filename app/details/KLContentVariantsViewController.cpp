/*
 * Lists the variants of a product in a table beside its poster and starts playback of the one
 * tapped. The provider is held weakly, and the table callbacks read the variants from it anew, so
 * a row number is the only link between a cell and its variant. A tap is logged first and then
 * ends in one of three ways: a notice that the variant is not bought, a watch call to the action
 * delegate, or an error message. Provider and delegate are set from outside, the provider before
 * viewDidLoad if the poster is to appear.
 */
#include "details/KLContentVariantsViewController.h"

#include <cctype>

#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/ProductViewModel.h"
#include "middleware/records/KOLContent.h"
#include "pavkit/Pavkit.h"
#include "platform/base/SystemLog.h"
#include "platform/foundation/Locale.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "core/KLImageHelper.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

namespace ui = platform::ui;
namespace SystemLog = platform::base::SystemLog;
using platform::base::Any;

namespace {

std::string chooserText(const char* key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// "hd" -> "Hd": the first letter upper case, the rest lower.
std::string variantQualityCapitalised(std::string text) {
  // Only the very first character is raised, so "FULL HD" becomes "Full hd". The result is part of
  // an image name, so its letter case matters where names are case-sensitive. The unsigned char
  // step is needed because toupper and tolower are undefined for negative values.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    text[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return text;
}

}  // namespace

// ---- the row ----

KLContentVariantTableViewCell::KLContentVariantTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, std::string(kIdentifier)) {
  audioDescription_ = std::make_shared<ui::Label>();
  audioDescription_->setTextAlignment(ui::TextAlignment::natural);
  iconsContainerView_ = std::make_shared<ui::View>();
  contentView()->addSubview(audioDescription_);
  contentView()->addSubview(iconsContainerView_);
  // The cell is built in code, so the constructor itself runs the styling step, after the label it
  // styles exists.
  awakeFromNib();
}

void KLContentVariantTableViewCell::awakeFromNib() {
  auto& theme = KLThemeManager::sharedInstance();
  audioDescription_->setFont(theme.fontWithFontSize(2, 0));
  audioDescription_->setTextColor(theme.colorText());
}

void KLContentVariantTableViewCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const auto size = contentView()->bounds().size;
  const bool rtl = pavkit::Pavkit::isRTL();
  // The row is split in halves to match the column headings. With a width of 320 the text takes 12
  // to 160 and the icons start at 160; right to left the text takes 160 to 308 and the icons start
  // at 12.
  const double half = size.width / 2;
  audioDescription_->setFrame(ui::Rect(rtl ? half : 12, 0, half - 12, size.height));
  // The width of 70 holds two icons of 34 with a gap of 2, which is why the 3D icon starts at 36.
  iconsContainerView_->setFrame(ui::Rect(rtl ? 12 : half, (size.height - 34) / 2, 70, 34));
}

void KLContentVariantTableViewCell::setupWithAudioVariant(const std::optional<std::string>& audio,
                                                          const std::string& variantQuality, bool is3D) {
  audioDescription_->setText(audio.value_or("No information"));
  // A reused row still carries the icons of its previous variant. They are removed by way of a
  // copy of the list, because removing a view changes the container's own list.
  auto icons = iconsContainerView_->subviews();
  for (const auto& v : icons) v->removeFromSuperview();
  auto quality = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 34, 34));
  quality->setImage(platform::ui::imageNamed("quality" + variantQualityCapitalised(variantQuality)));
  quality->setAccessibilityLabel("quality " + variantQuality);
  iconsContainerView_->addSubview(quality);
  if (is3D) {
    auto threeD = std::make_shared<ui::ImageView>(ui::Rect(36, 0, 34, 34));
    threeD->setImage(platform::ui::imageNamed("content3d"));
    threeD->setAccessibilityLabel("3D");
    iconsContainerView_->addSubview(threeD);
  }
}

// ---- the chooser ----

void KLContentVariantsViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLContentVariantsViewController>({kNibName});
}

KLContentVariantsViewController::KLContentVariantsViewController()
    = default;

std::optional<std::string> KLContentVariantsViewController::p_localeDescriptionForLocaleCode(const std::string& code) {
  return platform::foundation::Locale::current().displayNameForIdentifier(code);
}

KLList<KLContentMediaProtocol> KLContentVariantsViewController::p_variants() const {
  // The rows are read through a product: a provider that is none has none.
  auto product = std::dynamic_pointer_cast<KLProductProtocol>(variantsProvider());
  if (!product) return {};
  // A new view model is built on each call and nothing is cached, so callers take the list once
  // and work on that copy.
  return ProductViewModel::initWithProduct(product)->variants();
}

void KLContentVariantsViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  auto root = view();
  posterImageView_ = std::make_shared<ui::ImageView>();
  posterImageView_->setContentMode(ui::ContentMode::scaleAspectFill);
  posterImageView_->setClipsToBounds(true);
  headingLabel_ = std::make_shared<ui::Label>();
  audioHeding_ = std::make_shared<ui::Label>();
  qualityHeading_ = std::make_shared<ui::Label>();
  contentVariantsTableView_ = std::make_shared<ui::TableView>(ui::Rect(), ui::TableViewStyle::plain);
  contentVariantsTableView_->setBackgroundColor(ui::Color::clearColor());
  contentVariantsTableView_->setAccessibilityLabel("content variants");
  closeButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect());
  closeButton_->setAccessibilityLabel("close");
  for (const std::shared_ptr<ui::View>& v :
       {std::shared_ptr<ui::View>(posterImageView_), std::shared_ptr<ui::View>(headingLabel_),
        std::shared_ptr<ui::View>(audioHeding_), std::shared_ptr<ui::View>(qualityHeading_),
        std::shared_ptr<ui::View>(contentVariantsTableView_), std::shared_ptr<ui::View>(closeButton_)}) {
    root->addSubview(v);
  }
  // Needs the screen to be owned by a shared pointer already, which is why this is done here and
  // not in the constructor.
  auto me = std::static_pointer_cast<KLContentVariantsViewController>(self());
  contentVariantsTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(me));
  contentVariantsTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(me));
  closeButton_->setTitle("", ui::ControlStateNormal);
  closeButton_->setImage(KLImageHelper::getImageForKey("closePopupIcon"), ui::ControlStateNormal);
  const bool pad = pavkit::Pavkit::isPad();
  ui::EdgeInsets insets = pad ? ui::EdgeInsets{8, 12, 12, 8} : ui::EdgeInsets{10, 20, 20, 10};
  // The side insets differ, so they are swapped to keep the icon's offset mirrored along with the
  // button.
  if (pavkit::Pavkit::isRTL()) std::swap(insets.left, insets.right);
  closeButton_->setContentEdgeInsets(insets);
  // The button keeps its handler and the screen keeps the button; a weak pointer avoids the cycle.
  std::weak_ptr<KLContentVariantsViewController> weak = me;
  closeButton_->addTarget(
      this, [weak](ui::Control&, const ui::Event*) { if (auto s = weak.lock()) s->close(); },
      ui::ControlEventTouchUpInside);
  // The poster is requested once, here. A provider set later changes the rows read but not the
  // picture.
  if (auto provider = variantsProvider()) KLImageHelper::loadImage(provider->imageUrl(), posterImageView_, 2);
  // Must happen before the table asks for a cell, as cellForRowAtIndexPath relies on dequeuing
  // this class.
  contentVariantsTableView_->registerClassForCellReuseIdentifier<KLContentVariantTableViewCell>(
      KLContentVariantTableViewCell::kIdentifier);
  auto& theme = KLThemeManager::sharedInstance();
  headingLabel_->setText(chooserText("RAZIV_PLAY_MULTI_VARIANT_MOVIE_TITLE"));
  headingLabel_->setFont(theme.fontWithFontSize(7, 0));
  // The layout's own column headings.
  audioHeding_->setText("Audio");
  qualityHeading_->setText("Quality");
  for (auto* l : {audioHeding_.get(), qualityHeading_.get()}) l->setFont(theme.fontWithFontSize(3, 2));
  for (auto* l : {headingLabel_.get(), audioHeding_.get(), qualityHeading_.get()}) {
    l->setTextColor(theme.colorText());
    l->setTextAlignment(ui::TextAlignment::natural);
  }
  layoutViews();
}

void KLContentVariantsViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  // A layout pass may come before viewDidLoad has made the views; the poster, made first, stands
  // for the whole set.
  if (posterImageView_) layoutViews();
}

// Places the views by hand from the current bounds, so it can be run again after each size change.
// It uses the views without checking them and therefore needs viewDidLoad to have built them.
void KLContentVariantsViewController::layoutViews() {
  const auto size = view()->bounds().size;
  const bool pad = pavkit::Pavkit::isPad();
  const bool rtl = pavkit::Pavkit::isRTL();
  const double margin = pad ? 40 : 16;
  const double posterWidth = pad ? 240 : 130;
  // Positions are given as if left to right and mirrored here: on a width of 375 the poster of 130
  // at x 16 moves to 375 - 16 - 130 = 229.
  auto place = [&](const std::shared_ptr<ui::View>& v, double x, double y, double w, double h) {
    v->setFrame(ui::Rect(rtl ? size.width - x - w : x, y, w, h));
  };
  place(posterImageView_, margin, margin, posterWidth, posterWidth * 1.5);
  const double x = margin * 2 + posterWidth;
  // The 44 keeps the title clear of the close button. On a phone 375 wide, x is 16 * 2 + 130 = 162
  // and w is 375 - 162 - 16 - 44 = 153, so the column ends at 315 and the button starts at 323.
  const double w = size.width - x - margin - 44;
  place(headingLabel_, x, margin, w, pad ? 50 : 32);
  const double headingsY = margin + (pad ? 56 : 36);
  // The inset of 12 and the split at w / 2 repeat the row layout of KLContentVariantTableViewCell.
  // Change them together, or the headings no longer stand over their columns.
  place(audioHeding_, x + 12, headingsY, w / 2 - 12, 24);
  place(qualityHeading_, x + w / 2, headingsY, w / 2, 24);
  place(contentVariantsTableView_, x, headingsY + 28, w, size.height - headingsY - 28 - margin);
  place(closeButton_, size.width - 44 - 8, 8, 44, 44);
}

// Dismissal is left to the delegate that answers for it; when none does, nothing happens.
void KLContentVariantsViewController::close() {
  if (auto container = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    container->dismissViewController(self());
  }
}

long KLContentVariantsViewController::numberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(p_variants().size());
}

std::shared_ptr<ui::TableViewCell> KLContentVariantsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                        const ui::IndexPath& indexPath) {
  auto cell = std::dynamic_pointer_cast<KLContentVariantTableViewCell>(
      tableView.dequeueReusableCellWithIdentifier(KLContentVariantTableViewCell::kIdentifier));
  const auto variants = p_variants();
  const auto row = static_cast<std::size_t>(indexPath.row());
  // The row count came from an earlier read and the provider may have gone since, so the index is
  // checked against this list. A row out of range returns the cell without filling it.
  if (!cell || indexPath.row() < 0 || row >= variants.size()) return cell;
  const auto& variant = variants[row];
  std::optional<std::string> audio;
  // The list is held: a pointer into a temporary would dangle.
  const auto audioList = variant->audios();
  // Only the first audio language is shown. No list, an empty list or a code without a display
  // name leaves audio empty, and the row then reads "No information".
  if (const auto* audios = audioList.getArray(); audios && !audios->empty()) {
    audio = p_localeDescriptionForLocaleCode(audios->front().stringValue());
  }
  cell->setupWithAudioVariant(audio, variant->quality().value_or(""), variant->is3D());
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->setAccessibilityLabel("variant " + std::to_string(indexPath.row()));
  return cell;
}

void KLContentVariantsViewController::didSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  const auto variants = p_variants();
  const auto row = static_cast<std::size_t>(indexPath.row());
  if (indexPath.row() < 0 || row >= variants.size()) return;
  const auto& variant = variants[row];
  // A variant without an audio list reads "(null)", as a missing object prints.
  std::string audios = "(null)";
  const auto audioList = variant->audios();
  if (const auto* list = audioList.getArray()) {
    std::string joined;
    // Two audios "en" and "fr" are logged as "(en, fr)", and an empty list as "()".
    for (const auto& a : *list) joined += (joined.empty() ? "" : ", ") + a.stringValue();
    audios = "(" + joined + ")";
  }
  SystemLog::write("[-[KLContentVariantsViewController tableView:didSelectRowAtIndexPath:]] Did select content Media quality: " +
                   variant->quality().value_or("(null)") + ", audios: " + audios + " isPurchased: " +
                   (variant->isPurchased() ? "YES" : "NO"));
  // Checked before the delegate is looked at, so a variant that is not bought gets its own notice
  // and not the general error.
  if (!variant->isPurchased()) {
    Util::showInfoStatus(chooserText("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE"));
    return;
  }
  auto delegate = actionDelegate();
  auto provider = variantsProvider();
  // Both are held by strong pointers from here on, so neither can vanish during the call.
  if (delegate && provider && delegate->respondsToAction(KLContentOptionsViewControllerDelegate::Action::watchWithContent)) {
    // The table row is passed on as the variant index, so the provider must count its variants in
    // the same order as p_variants.
    if (auto content = provider->contentForVariantAtIndex(row)) {
      delegate->contentOptionActionWatchWithContent(Any::object<KOLContent>(content), {});
      return;
    }
  }
  // Reached when the delegate or provider is gone, the action is not supported, or the provider
  // has no content for this row.
  Util::showLoaderWithError(chooserText("RAZIV_CONTENT_OPTION_TRIGGER_ACTION_ERROR"));
}

}  // namespace lumidor
