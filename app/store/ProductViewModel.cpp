/*
 * Turns one product record into the texts, flags and share item that screens show, nearly all of
 * it worked out afresh from the record on each call. The one answer kept is whether the user's
 * subscriptions cover the product; it decides whether the details text opens with the subscription
 * notice. The price range gathers numbers from the product and its variants in a single unit
 * before comparing them. The share sheet gets its subject and address from the same object, and
 * the subject goes through the title, so the parental lock shows there too.
 */
#include "store/ProductViewModel.h"

#include <cmath>

#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/Util.h"
#include "store/DetailsText.h"
#include "middleware/records/KLSubscription.h"
#include "pavkit/Pavkit.h"
#include "core/Console.h"
#include "platform/base/Clock.h"
#include "platform/base/ObjectFormat.h"
#include "store/KOLStore.h"

namespace lumidor {

namespace ui = platform::ui;
using platform::base::Any;

std::shared_ptr<ProductViewModel> ProductViewModel::initWithProduct(std::shared_ptr<KLProductProtocol> product) {
  // The other methods use product_ unchecked, so null has to be turned away here.
  if (!product) return nullptr;
  // The constructor is private, which std::make_shared could not reach, hence the plain new.
  return std::shared_ptr<ProductViewModel>(new ProductViewModel(std::move(product)));
}

std::string ProductViewModel::title() const {
  if (product_->isParentallyLocked()) return details::localized("RAZIV_PARENTAL_LOCK_VOD_TITLE");
  return product_->title().value_or("");
}

std::string ProductViewModel::image() const {
  // Callers get either this fixed name or an address in the same string type, so they must tell
  // the two apart before loading.
  if (product_->isParentallyLocked()) return "defaultImageParentalLockVod";
  return product_->imageUrl().value_or("");
}

bool ProductViewModel::isParentalyLocked() const { return product_->isParentallyLocked(); }

bool ProductViewModel::isAvailableForPreorder() const {
  const auto period = product_->availablePeriod();
  if (!period || !period->from()) return false;
  // The start is held in milliseconds and the clock answers seconds: 1700000000500 becomes
  // 1700000000.5. At that exact moment the product no longer counts as pre-order.
  return platform::base::Clock::currentDate().timeIntervalSince1970() < static_cast<double>(*period->from()) / 1000.0;
}

std::string ProductViewModel::availableFrom() const {
  const auto period = product_->availablePeriod();
  if (!period || !period->from()) return "";
  const std::string date = Util::sharedUtil().localizedDate(platform::base::Date::fromMilliseconds(*period->from()));
  // A start that cannot be written as a date gives no text at all, rather than a sentence with a
  // gap in it.
  if (date.empty()) return "";
  return platform::base::formatObjectsOnly(details::appOwnText("RAZIV_PURCHASE_PREORDER_AVAILABLE_AT"), {date});
}

bool ProductViewModel::hasVariants() const { return product_->variants().size() >= 2; }

std::vector<KLContentMediaPtr> ProductViewModel::variants() const { return product_->variants(); }

std::string ProductViewModel::price() const {
  auto description = product_->priceDescription();
  if (!description || product_->isFree()) return "";
  if (!product_->isPriceInPayPoints()) return *description;
  std::string text = *description;
  // The search resumes where the text was cut, not after it, so what slides into the gap is looked
  // at too: "XXXXXX" goes completely in two passes.
  for (auto at = text.find("XXX"); at != std::string::npos; at = text.find("XXX", at)) text.erase(at, 3);
  return text;
}

bool ProductViewModel::isInUsersSubscription() {
  // The empty optional means the store has not been asked yet; false is kept as an answer like
  // true. A subscription bought later therefore shows only in a new view model.
  if (!inUsersSubscription_) inUsersSubscription_ = KOLSdk::sharedInstance().store()->isProductInUserSubscription(*product_);
  return *inUsersSubscription_;
}

std::vector<double> ProductViewModel::priceValues(const KLList<KLPurchaseInfoProtocol>& purchaseInfoItems,
                                                  const std::string& symbol) {
  std::vector<double> values;
  for (const auto& info : purchaseInfoItems) {
    if (!info) continue;
    for (const auto& entry : info->priceList()) {
      const auto price = entry ? entry->price() : nullptr;
      // A price without a symbol counts as having the symbol "", so it matches only when the
      // caller passes "". The test on the value is for presence: a price of 0 that is really there
      // is kept.
      if (price && price->value() && price->symbol().value_or("") == symbol) values.push_back(*price->value());
    }
  }
  return values;
}

// The unit comes from the very first price of the product's first purchase info, and prices in
// other units are left out of the range. When that first price is missing the symbol stays "", and
// only prices without a symbol count.
std::string ProductViewModel::priceRangeForActiveSubscriptions(const std::vector<std::string>&) const {
  std::string symbol;
  const auto infos = product_->purchaseInfoItems();
  if (!infos.empty() && infos.front()) {
    const auto list = infos.front()->priceList();
    if (!list.empty() && list.front() && list.front()->price()) symbol = list.front()->price()->symbol().value_or("");
  }
  std::vector<double> values;
  // These are the product variants, a different list from the media variants that hasVariants
  // counts.
  for (const auto& variant : product_->productVariants()) {
    if (!variant) continue;
    const auto some = priceValues(variant->purchaseInfoItems(), symbol);
    values.insert(values.end(), some.begin(), some.end());
  }
  const auto own = priceValues(infos, symbol);
  values.insert(values.end(), own.begin(), own.end());
  if (values.empty()) return "";
  // Both ends start from the first value, so a single price is shown as both minimum and maximum.
  double maximum = values.front();
  double minimum = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) {
    // Values are compared as floats but kept as doubles. Two that differ only beyond float
    // precision, such as 16777216 and 16777217, count as equal, and the earlier one stays.
    if (static_cast<float>(maximum) < static_cast<float>(values[i])) maximum = values[i];
    if (static_cast<float>(values[i]) < static_cast<float>(minimum)) minimum = values[i];
  }
  return details::numberText(minimum) + " " + symbol + " - " + details::numberText(maximum) + " " + symbol;
}

ui::AttributedString ProductViewModel::subscriptionNotice() const {
  const auto subscriptions = KOLSdk::sharedInstance().store()->productInSubscriptions(*product_);
  std::string text;
  // No list means the store could not tell, which gets its own text. An empty list is still an
  // answer and takes the first branch, with no titles to fill in.
  if (subscriptions) {
    std::string titles;
    for (const auto& subscription : *subscriptions) {
      if (!titles.empty()) titles += ", ";
      if (subscription) titles += subscription->title().value_or("");
    }
    text = platform::base::formatObjectsOnly(details::localized("RAZIV_CONTENT_NOT_IN_SUBSCRIPTION_TEXT_LONG"), {titles});
  } else {
    text = details::localized("RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_UNAVAILABLE");
  }
  ui::TextAttributes attributes;
  attributes.font = KLThemeManager::sharedInstance().fontWithFontSize(1, 0);
  return ui::AttributedString(text, attributes);
}

ui::AttributedString ProductViewModel::descriptionBlock() const {
  const auto contents = product_->contentItems();
  std::string description;
  // A first content item without a description shows "/", while a product with no content item
  // leaves the text under the label empty.
  if (!contents.empty() && contents.front()) description = contents.front()->contentDescription().value_or("/");
  // The label (its own line) comes first in both directions: after the text,
  // right to left, it ran on at the end of the text's last line.
  return details::labelledBlock(details::localized("RAZIV_CONTENT_OPTION_DESCRIPTION") + "\n", description, false);
}

// Not const, because the subscription check may fill its kept answer. The notice asks the store a
// second question, so it is built only when the check says no.
ui::AttributedString ProductViewModel::productDetailsWithDescription(bool withDescription) {
  std::vector<ui::AttributedString> parts;
  if (!isInUsersSubscription()) parts.push_back(subscriptionNotice());
  if (withDescription) parts.push_back(descriptionBlock());
  return details::joinedBlocks(parts);
}

std::string ProductViewModel::productInfo() const { return product_->productInfo().value_or(""); }

std::string ProductViewModel::shareTitle() const {
  return platform::base::formatObjectsOnly(details::localized("RAZIV_SHARE_TITLE_VOD"),
                                           {title(), pavkit::Pavkit::appName().value_or("")});
}

std::string ProductViewModel::shareUrl() const {
  const std::string address = KLConfigurationManager::sharedInstance().MIDDLEWARE_ADDRESS();
  const auto contents = product_->contentItems();
  // An address without its host part or its id would lead nowhere, so any gap gives "" and nothing
  // is printed.
  if (address.empty() || contents.empty() || !contents.front()) return "";
  const auto contentInfoId = contents.front()->contentInfoId();
  if (!contentInfoId || contentInfoId->empty()) return "";
  std::string url = address + "/content/content-info/movies/" + *contentInfoId;
  consolePrint("Sharing Product with url " + url);
  return url;
}

// The empty string only holds the place: the address is not built, or printed to the console,
// until activityViewController is asked.
Any ProductViewModel::activityViewControllerPlaceholderItem(ui::ActivityViewController&) { return Any(std::string()); }

Any ProductViewModel::activityViewController(ui::ActivityViewController& controller,
                                             const ui::ActivityType& itemForActivityType) {
  // The subject is set on the controller as a side effect, since the return value carries only the
  // address.
  if (!details::isSocialPosting(itemForActivityType)) controller.setValue(Any(shareTitle()), "subject");
  return Any(shareUrl());
}

}  // namespace lumidor
