/*
 * Decodes a product, takes in what becomes known about it later, and answers questions about its
 * contents, prices, purchase rows and periods. parse fills the plain members without a lock, so it
 * has to finish before the product is shared; values that change afterwards sit behind mutex_ and
 * their accessors. Contents arrive through each item's setContent, and until then the media and
 * content lists leave that item out. Media are gathered from the items, then across the variants,
 * then wrapped into contents, from which the purchase rows are made. The price answers start from
 * purchaseInfoList().
 */
#include "pipeline/Product.h"

#include <algorithm>
#include <set>

#include "core/KLLocalizationManager.h"
#include "model/PriceItemViewModel.h"
#include "model/ProductPurchasableItemViewModel.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContent.h"
#include "core/Console.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/RecordReads.h"
#include "pipeline/Subscription.h"
#include "platform/base/Any.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"

namespace lumidor {

namespace reads = RecordReads;
using platform::base::Any;

namespace {

// In seconds, while period bounds are in milliseconds, so the period checks divide the bounds by
// 1000 before comparing.
double nowSeconds() { return platform::base::Clock::currentDate().timeIntervalSince1970(); }

// Keeps an empty text visible in logs: it prints as Optional("") while an absent one prints as
// nil.
std::string optionalText(const std::optional<std::string>& text) {
  return text ? "Optional(\"" + *text + "\")" : "nil";
}

// A price list given as absent stays absent: terms of another road always
// hold a list.
std::optional<KLList<KLPriceListItemProtocol>> pricesOf(const KLPurchaseInfoProtocol& info) {
  // The cast is needed because PurchaseInfo::priceList() turns an absent list into an empty one.
  // The row builder treats the two differently: it stops at absent prices but goes on past an
  // empty list.
  if (auto* decoded = dynamic_cast<const PurchaseInfo*>(&info)) return decoded->priceListIfAny();
  return info.priceList();
}

std::uint64_t itemTypeOf(const std::optional<std::string>& word) {
  if (!word) return KLProductItemTypeNone;
  if (*word == "live") return KLProductItemTypeLive;
  if (*word == "on-demand") return KLProductItemTypeOnDemand;
  return KLProductItemTypeNone;
}

}  // namespace

// ---- ProductItem ----

std::shared_ptr<ProductItem> ProductItem::initWithJSON(const JSON& json) {
  // An absent or unknown type word still makes an item, with KLProductItemTypeNone, so the
  // caller's list keeps its length and order.
  auto item = std::make_shared<ProductItem>();
  item->id = json["id"].stringValue();
  item->type = itemTypeOf(reads::text(json["type"]));
  return item;
}

// May be null while no content has been set, and the content and media builders below test for
// that. The copy returned keeps the content alive even if setContent replaces it meanwhile.
ContentPtr ProductItem::content() const {
  std::lock_guard lock(mutex_);
  return content_;
}
void ProductItem::setContent(ContentPtr content) {
  std::lock_guard lock(mutex_);
  content_ = std::move(content);
}

// ---- decoding ----

ProductType Product::productTypeOf(const std::string& word) {
  // Words must match exactly, case included; one that is not in the table gives
  // ProductType::other.
  static const std::pair<const char*, ProductType> words[] = {
      {"live", ProductType::live},
      {"on-demand", ProductType::onDemand},
      {"npvr-quota", ProductType::npvrQuota},
      {"catch-up-tv-window", ProductType::catchUpTvWindow},
      {"show-view", ProductType::showView},
      {"kol-app", ProductType::kolApp},
      {"permanent-recording", ProductType::permanentRecording},
      {"device-quota", ProductType::deviceQuota},
      {"various", ProductType::various},
  };
  for (const auto& [name, value] : words) {
    if (word == name) return value;
  }
  return ProductType::other;
}

void Product::parse(const JSON& j) {
  id = reads::text(j["id"]);
  productTitle = reads::text(j["title"]);
  poster = reads::text(j["poster"]);
  // Without a type word the member keeps the value it had, whereas an unknown word sets it to
  // other.
  if (auto word = reads::text(j["type"])) type = productTypeOf(*word);
  if (auto list = j["items"].array()) {
    // items is created only when an array was sent. An empty array therefore gives an empty list,
    // which containsItemTypes passes over quietly, while an absent one makes it log a line.
    items.emplace();
    items->reserve(list->size());
    for (const auto& element : *list) items->push_back(ProductItem::initWithJSON(element));
  }
  if (j["purchasePeriod"].type() == JSON::Type::object) purchasePeriod = Period::initWithDictionary(j["purchasePeriod"]);
  if (j["consumptionPeriod"].type() == JSON::Type::object) {
    setConsumptionPeriod(Period::initWithDictionary(j["consumptionPeriod"]));
  }
  if (auto list = j["purchaseInfo"].array()) {
    KLList<KLPurchaseInfoProtocol> terms;
    for (const auto& element : *list) {
      // Terms that are not an object cannot be read: skipped, the rest kept.
      if (element.type() == JSON::Type::object) terms.push_back(PurchaseInfo::initWithDictionary(element));
    }
    // Stored even when every element was skipped. Empty terms and absent terms both yield no rows,
    // but only absent ones make purchaseInfoList() return nothing.
    setPurchaseInfoList(std::move(terms));
  }
  ageRating = reads::integer(j["ageRating"]);
  rating = reads::number(j["rating"]);
  details = reads::text(j["details"]);
}

// ---- values set after publication ----

#define PRODUCT_VALUE(Type, getter, setter, member) \
  Type Product::getter() const {                    \
    std::lock_guard lock(mutex_);                   \
    return member;                                  \
  }                                                 \
  void Product::setter(Type value) {                \
    std::lock_guard lock(mutex_);                   \
    member = std::move(value);                      \
  }
// Each accessor locks for one value only. Values that must change together need a single lock
// around all of them, as in takePurchase.
PRODUCT_VALUE(Product::Text, contentInfoId, setContentInfoId, contentInfoId_)
PRODUCT_VALUE(Product::Text, tag, setTag, tag_)
PRODUCT_VALUE(std::shared_ptr<Period>, availabilityPeriod, setAvailabilityPeriod, availabilityPeriod_)
PRODUCT_VALUE(std::optional<double>, purchaseTimestamp, setPurchaseTimestamp, purchaseTimestamp_)
PRODUCT_VALUE(KLText, subscriptionId, setSubscriptionId, subsId_)
PRODUCT_VALUE(bool, isPurchased, setIsPurchased, isPurchased_)
PRODUCT_VALUE(bool, isFavourited, setIsFavourited, isFavourited_)
PRODUCT_VALUE(std::shared_ptr<KLPeriodProtocol>, consumptionPeriod, setConsumptionPeriod, consumptionPeriod_)
PRODUCT_VALUE(Product::PurchaseInfoList, purchaseInfoList, setPurchaseInfoList, purchaseInfo_)
using OptionalProducts = std::optional<std::vector<std::shared_ptr<Product>>>;
// The getter hands out a copy of the vector, so callers can walk the variants while another thread
// replaces the list, and the shared pointers keep those variants alive.
PRODUCT_VALUE(OptionalProducts, variantProducts, setVariantProducts, productVariants_)
#undef PRODUCT_VALUE

void Product::takePurchase(const Product& purchased) {
  // The values are copied out under the other product's lock and stored under this one's. The two
  // locks are never held together, so two products taking from each other cannot block one
  // another.
  Text tag, subsId;
  std::shared_ptr<Period> availability;
  std::optional<double> timestamp;
  {
    std::lock_guard lock(purchased.mutex_);
    tag = purchased.tag_;
    subsId = purchased.subsId_;
    availability = purchased.availabilityPeriod_;
    timestamp = purchased.purchaseTimestamp_;
  }
  std::lock_guard lock(mutex_);
  tag_ = std::move(tag);
  subsId_ = std::move(subsId);
  availabilityPeriod_ = std::move(availability);
  purchaseTimestamp_ = timestamp;
  // Set under the same lock as the purchase values, so a thread that sees this purchase through
  // isPurchased() finds its tag, subscription id, availability and timestamp already in place.
  isPurchased_ = true;
}

KLList<KLProductProtocol> Product::productVariants() const { return klListOf<KLProductProtocol>(variantProducts()); }

void Product::setProductVariants(KLList<KLProductProtocol> productVariants) {
  std::vector<std::shared_ptr<Product>> products;
  for (const auto& variant : productVariants) {
    // Null entries and variants of another class fail the cast and are dropped. The stored list is
    // present afterwards even if nothing was kept, and allVariantContentMedias depends on that
    // difference.
    if (auto product = std::dynamic_pointer_cast<Product>(variant)) products.push_back(std::move(product));
  }
  setVariantProducts(std::move(products));
}

KLList<KLPurchaseInfoProtocol> Product::purchaseInfoItems() const { return purchaseInfoList().value_or(KLList<KLPurchaseInfoProtocol>{}); }

void Product::setPurchaseInfoItems(KLList<KLPurchaseInfoProtocol> purchaseInfoItems) {
  setPurchaseInfoList(std::move(purchaseInfoItems));
}

Product::PurchaseItems Product::purchaseItemObjects() const {
  PurchaseItems objects;
  if (items) {
    for (const auto& item : *items) objects.push_back(Any::object(item));
  }
  return objects;
}

// ---- contents and media ----

std::optional<std::vector<ContentMediaPtr>> Product::itemContentMedias() const {
  // No items gives nothing, while items whose contents are not set yet give an empty list. With
  // three items of which one lacks content, two media come back, so positions here need not match
  // positions in items.
  if (!items || items->empty()) {
    consolePrint("Product (" + optionalText(productTitle) + " has no purchaseItems!");
    return std::nullopt;
  }
  std::vector<ContentMediaPtr> media;
  for (const auto& item : *items) {
    if (auto content = item->content()) media.push_back(content->media);
  }
  return media;
}

std::optional<std::vector<ContentMediaPtr>> Product::allVariantContentMedias() const {
  const auto variantList = variantProducts();
  // An absent variant list gives nothing, even if this product has media of its own. A present but
  // empty list gives this product's media alone.
  if (!variantList) return std::nullopt;
  std::vector<ContentMediaPtr> all;
  auto append = [&all](const Product& product) {
    const auto media = product.itemContentMedias();
    if (!media) return;
    const bool purchased = product.isPurchased();
    // The media records are shared: every holder sees this mark.
    for (const auto& m : *media) {
      m->setIsPurchased(purchased);
      all.push_back(m);
    }
  };
  // This product's media come first, then each variant's in list order. Variants of variants are
  // not followed. If one media record turns up under two products, the mark of the later one
  // stays.
  append(*this);
  for (const auto& variant : *variantList) {
    if (variant) append(*variant);
  }
  return all;
}

KLList<KLContentMediaProtocol> Product::variants() const {
  return klListOf<KLContentMediaProtocol>(allVariantContentMedias());
}

KLList<KLContentProtocol> Product::contentItems() const {
  KLList<KLContentProtocol> contents;
  // A package gives one content for each item that has one, each with a single media: three items,
  // one of them without content, make two contents. The loop dereferences items directly, so
  // isPackage() must hold only when items is set.
  if (isPackage()) {
    for (const auto& item : *items) {
      if (auto content = item->content()) {
        contents.push_back(KOLContent::initWithContentInfo(KLContentInfoPtr(content->info),
                                                           {KLContentMediaPtr(content->media)}));
      }
    }
    return contents;
  }
  if (!items || items->empty()) return contents;
  // Outside a package the first item's info stands for the whole product, so without its content
  // the result is empty even if later items have theirs.
  const auto first = items->front()->content();
  if (!first) return contents;
  const auto variantList = variantProducts();
  // Variants are merged as extra media of the one content: a product with one media and two
  // variants of one media each gives a single content with three media. An empty variant list is
  // sent to itemContentMedias.
  const auto media = variantList && !variantList->empty() ? allVariantContentMedias() : itemContentMedias();
  if (!media) return contents;
  contents.push_back(KOLContent::initWithContentInfo(KLContentInfoPtr(first->info),
                                                     klListOf<KLContentMediaProtocol>(*media)));
  return contents;
}

std::shared_ptr<KOLContent> Product::contentForVariantAtIndex(std::uint64_t index) const {
  if (index == 0) {
    const auto contents = contentItems();
    return contents.empty() ? nullptr : std::dynamic_pointer_cast<KOLContent>(contents.front());
  }
  const auto variantList = variantProducts();
  // Index 0 is the product itself, so variants count from 1 and the size is still a valid index.
  // With two variants, 1 and 2 read elements 0 and 1, and 3 gives null.
  if (!variantList || index > variantList->size()) return nullptr;
  const auto& variant = (*variantList)[index - 1];
  if (!variant) return nullptr;
  const auto contents = variant->contentItems();
  return contents.empty() ? nullptr : std::dynamic_pointer_cast<KOLContent>(contents.front());
}

bool Product::containsItemTypes(const std::vector<std::uint64_t>& types) const {
  if (!items) {
    consolePrint("Product has no purchase items!");
    return false;
  }
  // One matching item is enough. An empty item list or an empty list of types gives false.
  return std::any_of(items->begin(), items->end(), [&](const auto& item) {
    return std::find(types.begin(), types.end(), item->type) != types.end();
  });
}

KLList<KLPurchasableItemProtocol> Product::purchaseVariantsWithActiveSubscriptionsIds(
    const std::vector<std::string>& activeSubscriptionsIds) const {
  // The product itself comes first, so its rows precede those of its variants. The raw pointers
  // stay valid because keep owns the variants until the rows are made.
  std::vector<const Product*> candidates{this};
  std::vector<std::shared_ptr<Product>> keep;  // holds the variants while rows are made
  if (auto variantList = variantProducts()) {
    keep = std::move(*variantList);
    for (const auto& variant : keep) {
      if (variant) candidates.push_back(variant.get());
    }
  }
  KLList<KLPurchasableItemProtocol> rows;
  for (const Product* candidate : candidates) {
    // Checked for each candidate by itself: variants not yet purchased still get rows when the
    // shown product is already owned.
    if (candidate->isPurchased()) continue;
    const auto terms = candidate->purchaseInfoList();
    // A candidate without terms offers no rows; later candidates still do.
    if (!terms) continue;
    // Each row buys its own candidate's purchase group: a variant's row
    // carries the variant's id, not the shown product's.
    const std::string groupId = candidate->id.value_or("");
    // Rows multiply through the nested loops: one content with two media, and two terms with two
    // prices each, make 1 × 2 × 2 × 2 = 8 rows.
    for (const auto& content : candidate->contentItems()) {
      for (const auto& media : content->contentMediaItems()) {
        for (const auto& info : *terms) {
          const auto subscriptionId = info->subscriptionId();
          // Terms without a subscription cannot be active ones.
          const bool active = subscriptionId && std::find(activeSubscriptionsIds.begin(), activeSubscriptionsIds.end(),
                                                          *subscriptionId) != activeSubscriptionsIds.end();
          const auto prices = pricesOf(*info);
          if (!prices) break;  // the rest of this candidate's terms are not used for this media
          for (const auto& entry : *prices) {
            const PriceItemViewModel text(entry);
            const auto price = entry ? entry->price() : nullptr;
            // Terms outside the active subscriptions still give a row; only the interval text is
            // replaced. The values are matched by position and several are strings, so swapping
            // two of them could still compile.
            rows.push_back(ProductPurchasableItemViewModel::make({
                media,
                text.price(),
                price ? price->symbol().value_or("") : std::string(),
                active ? text.billingInterval() : std::string("Not in your subscription"),
                groupId,
                entry ? entry->id().value_or("") : std::string(),
                subscriptionId,
                info->offerVersion(),
            }));
          }
        }
      }
    }
  }
  return rows;
}

// ---- purchase terms ----

KLText Product::offerVersion() const {
  const auto terms = purchaseInfoList();
  // Only the first terms count here; offer versions of later terms are not consulted.
  if (!terms || terms->empty()) return std::nullopt;
  return terms->front()->offerVersion();
}

KLList<KLPriceListItemProtocol> Product::priceList() const {
  KLList<KLPriceListItemProtocol> all;
  const auto terms = purchaseInfoList();
  if (!terms) return all;
  for (const auto& info : *terms) {
    for (auto& entry : info->priceList()) all.push_back(std::move(entry));
  }
  return all;
}

std::vector<std::string> Product::subscriptions() const {
  std::vector<std::string> ids;
  const auto terms = purchaseInfoList();
  if (!terms) return ids;
  for (const auto& info : *terms) {
    // Terms without an id are left out, and repeated ids are kept, so the result can be shorter
    // than the terms and need not be free of duplicates.
    if (auto id = info->subscriptionId()) ids.push_back(std::move(*id));
  }
  return ids;
}

bool Product::isPurchaseEnabled() const {
  const auto terms = purchaseInfoList();
  if (!terms) return false;
  // One enabled entry is enough, and empty terms give false just as absent ones do.
  return std::any_of(terms->begin(), terms->end(),
                     [](const auto& info) { return info->clientPurchaseEnabled(); });
}

// ---- price ----

bool Product::isPriceInPayPoints() const {
  const auto terms = purchaseInfoList();
  if (!terms) return false;
  for (const auto& info : *terms) {
    for (const auto& entry : info->priceList()) {
      const auto price = entry ? entry->price() : nullptr;
      // A single points price anywhere in the terms decides the answer for the whole product, and
      // priceDescription relies on this.
      if (price && price->type() == PriceTypePoints) return true;
    }
  }
  return false;
}

bool Product::isFree() const {
  const auto active = KolvaneSdk::sharedInstance().activeSubscriptions();
  const auto terms = purchaseInfoList();
  if (!active || !terms) return false;
  // Collected first so that each of the terms needs just one lookup. Null subscriptions and those
  // without an id add nothing.
  std::set<std::string> ids;
  for (const auto& subscription : *active) {
    if (auto id = subscription ? subscription->id() : std::nullopt) ids.insert(*id);
  }
  for (const auto& info : *terms) {
    const auto subscriptionId = info->subscriptionId();
    // A zero price counts only under a subscription the user holds. With "basic" active, a price
    // of 0 under "basic" makes the product free, while the same price under "sport" does not.
    if (!subscriptionId || !ids.count(*subscriptionId)) continue;
    for (const auto& entry : info->priceList()) {
      const auto price = entry ? entry->price() : nullptr;
      const auto value = price ? price->value() : std::nullopt;
      if (value && *value == 0) return true;
    }
  }
  return false;
}

KLText Product::priceDescription() const {
  // Comes before any price is read, so a product that is free through later terms shows "Free"
  // even when its first price is not 0.
  if (isFree()) return std::string("Free");
  const auto terms = purchaseInfoList();
  if (!terms || terms->empty()) return std::nullopt;
  // The text shows the first price of the first terms; a gap on the way there gives nothing
  // instead of trying the next entry.
  const auto prices = pricesOf(*terms->front());
  if (!prices || prices->empty() || !prices->front()) return std::nullopt;
  const auto price = prices->front()->price();
  if (!price) return std::nullopt;
  const std::string value = platform::base::format("%@", Any(price->value().value_or(0)));
  // Points are shown without a symbol but keep the leading space: 48 gives " 48", whereas a
  // currency price of 4.99 with the symbol EUR gives "EUR 4.99".
  if (isPriceInPayPoints()) return " " + value;
  return price->symbol().value_or("") + " " + value;
}

// ---- periods ----

bool Product::isConsumable() const {
  // The pointer is fetched once so that both bounds come from the same period even if another
  // thread sets a new one in between.
  const auto period = consumptionPeriod();
  const auto from = period ? period->from() : std::nullopt;
  const auto to = period ? period->to() : std::nullopt;
  if (from && to) {
    const double now = nowSeconds();
    // Both bounds are exclusive, and dividing as double keeps fractions: 1500 to 4000 is open
    // strictly between 1.5 and 4 seconds. With either bound missing the answer is false.
    return static_cast<double>(*from) / 1000 < now && now < static_cast<double>(*to) / 1000;
  }
  consolePrint("No consumption period available for Product: " + productTitle.value_or("no-title-set!"));
  return false;
}

bool Product::isInPurchasePeriod() const {
  if (purchasePeriod && purchasePeriod->from() && purchasePeriod->to()) {
    const double now = nowSeconds();
    // Same exclusive test as isConsumable, but on purchasePeriod, a plain member read without
    // mutex_ that must therefore not be replaced once the product is shared.
    return static_cast<double>(*purchasePeriod->from()) / 1000 < now &&
           now < static_cast<double>(*purchasePeriod->to()) / 1000;
  }
  consolePrint("No Purchase period available for product: " + optionalText(productTitle));
  return false;
}

bool Product::isAvailableForPreorder() const {
  const auto period = consumptionPeriod();
  if (const auto from = period ? period->from() : std::nullopt) {
    // Needs only the start of the consumption period and ignores its end. At the very instant of
    // the start this is false, and so is isConsumable.
    return nowSeconds() < static_cast<double>(*from) / 1000;
  }
  consolePrint("No Purchase period available for product: " + optionalText(productTitle));
  return false;
}

// ---- contents line, lock, favourites, mobile HLS ----

KLText Product::productInfo() const {
  if (!items || items->empty()) return std::nullopt;
  std::set<std::uint64_t> kinds;
  // Items of unknown type count as a kind too, so one live item and one unknown item make two
  // kinds and read as "Various items".
  for (const auto& item : *items) kinds.insert(item->type);
  auto localized = [](const char* key) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
  };
  if (items->size() > 1) {
    if (kinds.size() >= 2) return std::string("Various items");
    const auto kind = *kinds.begin();
    if (kind == KLProductItemTypeLive) return localized("RAZIV_PRODUCT_CONTENTS_CHANNEL_PACKAGE");
    if (kind == KLProductItemTypeOnDemand) return localized("RAZIV_PRODUCT_CONTENTS_MOVIE_PACKAGE");
    // An unrecognised kind gives an empty text, while a product without items gives nothing at
    // all.
    return std::string();
  }
  const auto kind = items->front()->type;
  if (kind == KLProductItemTypeLive) return localized("RAZIV_PRODUCT_CONTENTS_CHANNEL");
  if (kind == KLProductItemTypeOnDemand) return localized("RAZIV_PRODUCT_CONTENTS_MOVIE");
  return std::string();
}

bool Product::isParentallyLocked() const {
  if (isPackage()) return false;
  const auto user = KLUserManager::sharedInstance().getCurrentUser();
  // Without a signed-in user nothing is locked.
  if (!user || !user->isParentalyLocked()) return false;
  const auto contents = contentItems();
  // From here a missing content or a rating that is not a number means locked, but only for a user
  // whose parental lock is on.
  if (contents.empty() || !contents.front()) return true;
  const Any contentRating = contents.front()->ageRating();
  if (!contentRating.isNumber()) return true;
  // A content rating of 0 or less means unrestricted, so the user's own rating is not looked up.
  if (contentRating.doubleValue() <= 0) return false;
  const auto data = KolvaneSdk::sharedInstance().userData();
  if (!data || !data->ageRating.isNumber() || data->ageRating.doubleValue() <= 0) return false;
  // The user's rating must reach the content's: 12 against 16 is locked, 16 against 16 is not. A
  // user rating that is missing or not above 0 has already been answered as unlocked.
  return data->ageRating.doubleValue() < contentRating.doubleValue();
}

bool Product::isFavouritedOrHasFavouriteVariant() const {
  if (isFavourited()) return true;
  const auto variantList = variantProducts();
  if (!variantList) return false;
  // Looks one level down: the variants' own flags are read, not those of their variants.
  return std::any_of(variantList->begin(), variantList->end(), [](const auto& v) { return v && v->isFavourited(); });
}

bool Product::hasMobileResourcesInHls() {
  {
    std::lock_guard lock(mutex_);
    if (mobileInHls_) return true;
  }
  // The lock is released before this call, since variants() takes mutex_ itself to copy the
  // variant list. The call also refreshes the purchased marks on the shared media.
  const auto media = variants();
  if (media.empty()) return false;
  const bool found =
      std::any_of(media.begin(), media.end(), [](const auto& m) { return m && m->hasMobileResourcesInHls(); });
  if (found) {
    std::lock_guard lock(mutex_);
    // Only a positive answer is remembered. A negative one is worked out again on each call,
    // because contents and variants may be set later. Two threads arriving here together both
    // write true.
    mobileInHls_ = true;
  }
  return found;
}

std::string Product::debugDescription() const {
  std::string itemIds;
  if (items) {
    for (const auto& item : *items) itemIds += (itemIds.empty() ? "" : ", ") + item->id;
  }
  auto periodText = [](const std::shared_ptr<KLPeriodProtocol>& period) -> std::string {
    if (!period) return "nil";
    // A decoded period prints itself; any other implementation is written in the same form, so log
    // lines look alike whichever class supplied the period.
    if (auto decoded = std::dynamic_pointer_cast<Period>(period)) return decoded->debugDescription();
    auto number = [](const std::optional<std::int64_t>& v) { return v ? Any(*v) : Any(); };
    return platform::base::format("Period(from: %@, to: %@", number(period->from()), number(period->to()));
  };
  const auto consumption = periodText(consumptionPeriod());
  const auto purchase = purchasePeriod ? purchasePeriod->debugDescription() : std::string("nil");
  const auto variantList = variantProducts();
  // The getters lock one after another, so the line can mix values from before and after a
  // concurrent change. It also works out isFree and isConsumable, and the latter logs a line of
  // its own when the period lacks a bound.
  return "\nProduct(id:" + optionalText(id) + ", title: " + optionalText(productTitle) +
         ", __contentInfoId: " + optionalText(contentInfoId()) + ", poster: " + optionalText(poster) +
         ", ageRating: " + (ageRating ? std::to_string(*ageRating) : std::string("nil")) +
         ", subscriptionId: " + optionalText(subscriptionId()) + ", isPurchased: " +
         (isPurchased() ? "true" : "false") + ", isFree: " + (isFree() ? "true" : "false") +
         ", tag: " + optionalText(tag()) + ", items: " + std::to_string(items ? items->size() : 0) + " [" + itemIds +
         "], type: " + std::to_string(static_cast<int>(type)) +
         ", isMultivariant: " + (variantList && !variantList->empty() ? "true" : "false") +
         ", purchasePeriod: " + purchase + ", isConsumable: " + (isConsumable() ? "true" : "false") +
         ", consumptionPeriod: " + consumption + ")";
}

}  // namespace lumidor
