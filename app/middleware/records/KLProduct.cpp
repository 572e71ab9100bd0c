/*
 * Turns one store product dictionary into a record and answers questions about price, periods,
 * variants and locks from what was stored. A field table pairs a property with its path in the
 * dictionary, a setter, a getter and sometimes a transformation; the mapper walks the table once
 * to fill a new record. Several fields read the same "purchaseInfo" array and keep different parts
 * of it. The derived answers store no results, apart from the HLS flag: they fetch the lists and
 * periods through the getters on each call, so they follow whatever the store sets later.
 */
#include "middleware/records/KLProduct.h"

#include <cmath>

#include "middleware/records/KLMovie.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLPeriod.h"
#include "middleware/records/KLPrice.h"
#include "middleware/records/KLPriceItem.h"
#include "middleware/records/KLProductFields.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/records/KLRecordLookups.h"
#include "middleware/records/KLStoreRecordSupport.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLPurchaseInfo.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/foundation/NumberFormatter.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;
namespace support = KLStoreRecordSupport;
using ProductField = KLJSONField<KLProduct>;

namespace {

// Keeps absent text apart from empty text: no value becomes a null Any, while "" stays a string.
Any textAny(const std::optional<std::string>& t) { return t ? Any(*t) : Any(); }

// A member that should be a word or number; anything else reads as none.
Any scalarOrNone(const Any* v) { return v && (v->isString() || v->isNumber()) ? *v : Any(); }

// Builds a field from a setter and getter pair. The lambdas capture the member pointers by value,
// so they stay valid after this function returns and can live in the static tables.
ProductField textField(const char* property, const char* path, void (KLProduct::*setter)(KLProduct::Text),
                KLProduct::Text (KLProduct::*getter)() const) {
  // The setter receives a loose Any, so KLJSONValue::text turns it into the optional text that the
  // property takes.
  return {property, path, KLJSONKind::Text, [setter](KLProduct& p, const Any& v) { (p.*setter)(KLJSONValue::text(v)); },
          [getter](const KLProduct& p) { return textAny((p.*getter)()); }};
}

// Same pattern as textField, but a bool has no empty state: the getter always yields a value, and
// a property that was never set reads as false.
ProductField boolField(const char* property, void (KLProduct::*setter)(bool), bool (KLProduct::*getter)() const) {
  return {property, "", KLJSONKind::Boolean, [setter](KLProduct& p, const Any& v) { (p.*setter)(v.boolValue()); },
          [getter](const KLProduct& p) { return Any((p.*getter)()); }};
}

// A missing value and a value that is not an array both give nullptr, so callers need one test.
// The pointer refers into the given value and must not outlive it.
const platform::base::Array* arrayOf(const Any* v) { return v ? v->getArray() : nullptr; }

// A transformation can only return a value, so the period's mapping error is dropped here by
// passing nullptr for it.
Any periodOf(const Any* v) { return v ? Any::object(KLPeriod::initWithDictionary(*v, nullptr)) : Any(); }

// ---- the transformations of "purchaseInfo" (an array in a store product) ----

Any priceListOfPurchaseInfo(const Any* v) {
  // Joins the price lists of the purchase infos into one, in their order: infos with 2 and 1
  // prices give 3 entries. Order matters, because priceDescription and isPriceInPayPoints look at
  // the first entry only.
  KLProduct::List<KLPriceListItemProtocol> all;
  if (const auto* infos = arrayOf(v)) {
    for (const Any& info : *infos) {
      // An element that is not a dictionary is handed on as nullptr, the same as a dictionary
      // without "priceList", so neither needs a branch here.
      auto items = KOLPurchaseInfo::priceItemsFromList(info.getDictionary() ? info.getDictionary()->find("priceList")
                                                                            : nullptr);
      all.insert(all.end(), items.begin(), items.end());
    }
  }
  return support::listAny(std::move(all));
}

// Maps the elements to KOLPurchaseInfo, then widens the list to the protocol type. The setter in
// purchaseInfoItemsField asks for a list of that protocol type, so the two must change together.
Any purchaseInfoItemsOf(const Any* v) {
  return support::listAny(klListOf<KLPurchaseInfoProtocol>(support::mapList<KOLPurchaseInfo>(
      v, KOLPurchaseInfo::initWithDictionary, "Failed to create PurchaseInfo. Error: %@")));
}

// The last element decides, even when it has no usable id, because `last` is overwritten on each
// round: ids "a", "b" give "b", but "a" followed by an element without an id gives none.
Any lastSubscriptionIdOf(const Any* v) {
  Any last;
  if (const auto* infos = arrayOf(v)) {
    for (const Any& info : *infos) {
      const Any* id = info.getDictionary() ? info.getDictionary()->find("subscriptionId") : nullptr;
      last = scalarOrNone(id);
    }
  }
  return last;
}

// Collects the ids of the purchase infos in order and keeps duplicates. Unlike
// lastSubscriptionIdOf, it skips elements without an id: "a", none, "b" gives "a", "b".
Any subscriptionsOf(const Any* v) {
  auto ids = std::make_shared<std::vector<std::string>>();
  if (const auto* infos = arrayOf(v)) {
    for (const Any& info : *infos) {
      const Any id = scalarOrNone(info.getDictionary() ? info.getDictionary()->find("subscriptionId") : nullptr);
      // scalarOrNone lets numbers through as well, so a numeric id is stored here as its text.
      if (!id.isNull()) ids->push_back(id.stringValue());
    }
  }
  // The vector travels inside the Any as a shared object, and subscriptionsField must ask for
  // exactly this type to get it back. With no ids it is an empty vector, not a null.
  return Any::object(ids);
}

// Only the first element counts: if it has no "offerVersion", the result is none even when a later
// element has one.
Any firstOfferVersionOf(const Any* v) {
  const auto* infos = arrayOf(v);
  // The order of the tests matters: element 0 may be touched only once the array is known to exist
  // and to be non-empty.
  if (!infos || infos->empty() || !(*infos)[0].getDictionary()) return Any();
  return scalarOrNone((*infos)[0].getDictionary()->find("offerVersion"));
}

// Yields the concrete KLPurchaseItem list, not a protocol list, because isParentallyLocked needs
// the type and id of the items.
Any purchaseItemsOf(const Any* v) {
  return support::listAny(
      support::mapList<KLPurchaseItem>(v, KLPurchaseItem::initWithDictionary, "Failed to create PurchaseItem. Error: %@"));
}

// The path is a parameter because the two tables read this property from different keys; the
// transformation is the same for both.
ProductField priceListField(const char* path) {
  return {"priceList", path, KLJSONKind::Value,
          [](KLProduct& p, const Any& v) { p.setPriceList(support::listFrom<KLPriceListItemProtocol>(v)); },
          [](const KLProduct& p) { return support::listAny(p.priceList()); }, priceListOfPurchaseInfo};
}
ProductField purchaseInfoItemsField(const char* path) {
  return {"purchaseInfoItems", path, KLJSONKind::Value,
          [](KLProduct& p, const Any& v) { p.setPurchaseInfoItems(support::listFrom<KLPurchaseInfoProtocol>(v)); },
          [](const KLProduct& p) { return support::listAny(p.purchaseInfoItems()); }, purchaseInfoItemsOf};
}
ProductField subscriptionsField(const char* path) {
  return {"subscriptions", path, KLJSONKind::Value,
          [](KLProduct& p, const Any& v) {
            // Anything other than the vector made by subscriptionsOf gives a null pointer here,
            // which is stored as an empty list.
            auto ids = v.getObject<std::vector<std::string>>();
            p.setSubscriptions(ids ? *ids : std::vector<std::string>{});
          },
          [](const KLProduct& p) { return Any::object(std::make_shared<std::vector<std::string>>(p.subscriptions())); },
          subscriptionsOf};
}
// Starts from a plain text field and adds the transformation, so the text conversion in the setter
// still applies to the version that was picked out.
ProductField offerVersionField(const char* path) {
  ProductField f = textField("offerVersion", path, &KLProduct::setOfferVersion, &KLProduct::offerVersion);
  f.transform = firstOfferVersionOf;
  return f;
}

ProductField mobileInHlsField() { return boolField("mobileInHls", &KLProduct::setMobileInHls, &KLProduct::mobileInHls); }
ProductField tagField() { return textField("tag", "tag", &KLProduct::setTag, &KLProduct::tag); }
// The transformation turns the word into its code before the setter runs, so "live" is stored as
// 1. The getter gives back the code, not the word.
ProductField typeField() {
  return {"type", "type", KLJSONKind::Integer, [](KLProduct& p, const Any& v) { p.setType(v.intValue()); },
          [](const KLProduct& p) { return Any(p.type()); },
          [](const Any* v) { return Any(KLProduct::productTypeForWord(v)); }};
}
ProductField purchasePeriodField() {
  return {"purchasePeriod", "purchasePeriod", KLJSONKind::Value,
          [](KLProduct& p, const Any& v) { p.setPurchasePeriod(v.getObject<KLPeriod>()); },
          [](const KLProduct& p) { return Any::object(p.purchasePeriod()); }, periodOf};
}
// This property is held by its protocol type, while purchasePeriod is held as KLPeriod. The getter
// therefore casts down, and a period of another class reads as a null pointer.
ProductField consumptionPeriodField() {
  return {"consumptionPeriod", "consumptionPeriod", KLJSONKind::Value,
          [](KLProduct& p, const Any& v) { p.setConsumptionPeriod(v.getObject<KLPeriod>()); },
          [](const KLProduct& p) { return Any::object(std::dynamic_pointer_cast<KLPeriod>(p.consumptionPeriod())); },
          periodOf};
}
// The value is kept as an Any rather than a C++ number, so a missing rating stays distinguishable
// from a rating of 0.
ProductField numberField(const char* property, void (KLProduct::*setter)(Any), Any (KLProduct::*getter)() const) {
  return {property, "", KLJSONKind::Number, [setter](KLProduct& p, const Any& v) { (p.*setter)(v); },
          [getter](const KLProduct& p) { return (p.*getter)(); }};
}

}  // namespace

namespace KLProductFields {

// Stands outside the unnamed namespace, unlike the other field builders, and so has external
// linkage. The property is called purchaseItems, but the dictionary key is "items".
ProductField purchaseItemsField() {
  return {"purchaseItems", "items", KLJSONKind::Value,
          [](KLProduct& p, const Any& v) { p.setPurchaseItems(support::listFrom<KLPurchaseItem>(v)); },
          [](const KLProduct& p) { return support::listAny(p.purchaseItems()); }, purchaseItemsOf};
}

// Fields for a product as it arrives from the middleware. Five of them read "purchaseInfo", each
// with its own transformation, since a field sets one property. A change to the shape of that
// array therefore touches all five.
const std::vector<ProductField>& productTable() {
  // Built once, on the first call; C++ makes that initialisation thread-safe. The returned
  // reference stays valid until the program ends.
  static const std::vector<ProductField> table{
      mobileInHlsField(),
      textField("purchaseGroupId", "id", &KLProduct::setPurchaseGroupId, &KLProduct::purchaseGroupId),
      tagField(),
      textField("purchaseGroupTitle", "title", &KLProduct::setPurchaseGroupTitle, &KLProduct::purchaseGroupTitle),
      textField("purchaseGroupPoster", "poster", &KLProduct::setPurchaseGroupPoster, &KLProduct::purchaseGroupPoster),
      typeField(),
      priceListField("purchaseInfo"),
      purchaseInfoItemsField("purchaseInfo"),
      purchaseItemsField(),
      purchasePeriodField(),
      consumptionPeriodField(),
      [] {
        // Built in place because the transformation has to be added to a finished text field,
        // which an initializer list entry cannot do in one expression.
        ProductField f = textField("subscriptionId", "purchaseInfo", &KLProduct::setSubscriptionId, &KLProduct::subscriptionId);
        f.transform = lastSubscriptionIdOf;
        return f;
      }(),
      subscriptionsField("purchaseInfo"),
      numberField("ageRating", &KLProduct::setAgeRating, &KLProduct::ageRating),
      numberField("rating", &KLProduct::setRating, &KLProduct::rating),
      offerVersionField("purchaseInfo"),
      boolField("isPrivate", &KLProduct::setIsPrivate, &KLProduct::isPrivate),
      boolField("isPurchased", &KLProduct::setIsPurchased, &KLProduct::isPurchased),
      boolField("isFavourited", &KLProduct::setIsFavourited, &KLProduct::isFavourited),
  };
  return table;
}

// Reads the price list, purchase infos, subscriptions and offer version from keys named after the
// properties instead of "purchaseInfo", with the same transformations as productTable. The
// purchase group's id, title and poster, the purchase items and the single subscriptionId are not
// in this table. A new field that both need must be added to both.
const std::vector<ProductField>& inheritedByOwnName() {
  static const std::vector<ProductField> table{
      mobileInHlsField(),
      tagField(),
      typeField(),
      priceListField("priceList"),
      purchaseInfoItemsField("purchaseInfoItems"),
      purchasePeriodField(),
      consumptionPeriodField(),
      subscriptionsField("subscriptions"),
      numberField("ageRating", &KLProduct::setAgeRating, &KLProduct::ageRating),
      numberField("rating", &KLProduct::setRating, &KLProduct::rating),
      offerVersionField("offerVersion"),
      boolField("isPrivate", &KLProduct::setIsPrivate, &KLProduct::isPrivate),
      boolField("isPurchased", &KLProduct::setIsPurchased, &KLProduct::isPurchased),
      boolField("isFavourited", &KLProduct::setIsFavourited, &KLProduct::isFavourited),
  };
  return table;
}

}  // namespace KLProductFields

// The vectors are copied but their elements are shared pointers: adding to one record's list
// leaves the other alone, while changing an item shows in both. A new member must be added here by
// hand, or copies silently lose it.
std::shared_ptr<KLProduct> KLProduct::copy() const {
  auto other = std::make_shared<KLProduct>();
  // One hold of the lock covers all the reads, so the copy never mixes values from before and
  // after another thread's setter. `other` needs no lock, because no other thread can see it yet.
  std::lock_guard lock(mutex_);
  other->mobileInHls_ = mobileInHls_;
  other->purchaseGroupId_ = purchaseGroupId_;
  other->tag_ = tag_;
  other->purchaseGroupTitle_ = purchaseGroupTitle_;
  other->purchaseGroupPoster_ = purchaseGroupPoster_;
  other->type_ = type_;
  other->priceList_ = priceList_;
  other->purchaseInfoItems_ = purchaseInfoItems_;
  other->purchaseItems_ = purchaseItems_;
  other->purchasePeriod_ = purchasePeriod_;
  other->consumptionPeriod_ = consumptionPeriod_;
  other->subscriptionId_ = subscriptionId_;
  other->subscriptions_ = subscriptions_;
  other->ageRating_ = ageRating_;
  other->rating_ = rating_;
  other->offerVersion_ = offerVersion_;
  other->isPrivate_ = isPrivate_;
  other->isPurchased_ = isPurchased_;
  other->isFavourited_ = isFavourited_;
  other->contentItems_ = contentItems_;
  other->productVariants_ = productVariants_;
  return other;
}

// The record is filled before it is known whether mapping succeeds; on failure the half-filled one
// is dropped and never reaches the caller.
std::shared_ptr<KLProduct> KLProduct::initWithDictionary(const Any& dictionary, ErrorPtr* error) {
  auto product = std::make_shared<KLProduct>();
  if (!KLJSONMapper::map(dictionary, *product, KLProductFields::productTable(), error)) return nullptr;
  return product;
}

// Used as the transformation of the "type" field. A new product type needs both an enum value and
// a row here, or its word is stored as 0.
std::int64_t KLProduct::productTypeForWord(const Any* word) {
  return static_cast<std::int64_t>(support::codeForWord(word, {{"live", KLProductTypeLive},
                                                               {"on-demand", KLProductTypeOnDemand},
                                                               {"npvr-quota", KLProductTypeNpvrQuota},
                                                               {"catch-up-tv-window", KLProductTypeCatchUpTvWindow},
                                                               {"show-view", KLProductTypeShowView},
                                                               {"kol-app", KLProductTypeKolApp},
                                                               {"permanent-recording", KLProductTypePermanentRecording},
                                                               {"device-quota", KLProductTypeDeviceQuota},
                                                               {"various", KLProductTypeVarious},
                                                               {"miscellaneous", KLProductTypeMiscellaneous}}));
}

// ---- stored values ----

KL_LOCKED_PROPERTY(KLProduct, bool, mobileInHls, setMobileInHls, mobileInHls_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::Text, purchaseGroupId, setPurchaseGroupId, purchaseGroupId_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::Text, tag, setTag, tag_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::Text, purchaseGroupTitle, setPurchaseGroupTitle, purchaseGroupTitle_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::Text, purchaseGroupPoster, setPurchaseGroupPoster, purchaseGroupPoster_)
KL_LOCKED_PROPERTY(KLProduct, std::int64_t, type, setType, type_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::List<KLPriceListItemProtocol>, priceList, setPriceList, priceList_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::List<KLPurchaseInfoProtocol>, purchaseInfoItems, setPurchaseInfoItems,
                   purchaseInfoItems_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::List<KLPurchaseItem>, purchaseItems, setPurchaseItems, purchaseItems_)
KL_LOCKED_PROPERTY(KLProduct, std::shared_ptr<KLPeriod>, purchasePeriod, setPurchasePeriod, purchasePeriod_)
KL_LOCKED_PROPERTY(KLProduct, std::shared_ptr<KLPeriodProtocol>, consumptionPeriod, setConsumptionPeriod,
                   consumptionPeriod_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::Text, subscriptionId, setSubscriptionId, subscriptionId_)
KL_LOCKED_PROPERTY(KLProduct, std::vector<std::string>, subscriptions, setSubscriptions, subscriptions_)
KL_LOCKED_PROPERTY(KLProduct, Any, ageRating, setAgeRating, ageRating_)
KL_LOCKED_PROPERTY(KLProduct, Any, rating, setRating, rating_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::Text, offerVersion, setOfferVersion, offerVersion_)
KL_LOCKED_PROPERTY(KLProduct, bool, isPrivate, setIsPrivate, isPrivate_)
KL_LOCKED_PROPERTY(KLProduct, bool, isPurchased, setIsPurchased, isPurchased_)
KL_LOCKED_PROPERTY(KLProduct, bool, isFavourited, setIsFavourited, isFavourited_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::List<KLContentProtocol>, contentItems, setContentItems, contentItems_)
KL_LOCKED_PROPERTY(KLProduct, KLProduct::List<KLProductProtocol>, productVariants, setProductVariants, productVariants_)

KLProduct::PurchaseItems KLProduct::purchaseItemObjects() const {
  PurchaseItems objects;
  // The getter returns its own vector, so moving the pointers out of it empties only that
  // temporary and not the record's list.
  for (auto& item : purchaseItems()) objects.push_back(Any::object(std::move(item)));
  return objects;
}

void KLProduct::setPurchaseItemObjects(PurchaseItems purchaseItems) {
  List<KLPurchaseItem> items;
  for (const auto& object : purchaseItems) {
    if (auto item = object.getObject<KLPurchaseItem>()) items.push_back(std::move(item));
  }
  // The new list is complete before it is stored, so a reader sees either the old items or the new
  // ones, never a partly filled list.
  setPurchaseItems(std::move(items));
}

// ---- derived answers ----

double KLProduct::now() { return platform::base::Clock::currentDate().timeIntervalSince1970(); }

std::shared_ptr<KLPeriodProtocol> KLProduct::availablePeriod() const { return consumptionPeriod(); }

// The free test runs first and looks at the whole list: prices 4.99 and 0 give "free", although
// the first entry has a price. Only after that does the first entry decide the text.
KLProduct::Text KLProduct::priceDescription() const {
  if (isFree()) return "free";
  const auto prices = priceList();
  // isFree took its own copy of the list, and an empty list is not free, so emptiness and null
  // entries have to be tested again here.
  if (prices.empty() || !prices.front() || !prices.front()->price()) return "";
  const auto price = prices.front()->price();
  const Any value = price->value() ? Any(*price->value()) : Any();
  // Points have no symbol to show, but the space that would follow it stays: a value of 50 is
  // written with a leading space.
  if (isPriceInPayPoints()) return platform::base::format(" %@", value);
  return platform::base::format("%@ %@", price->symbol() ? Any(*price->symbol()) : Any(), value);
}

KLProduct::Text KLProduct::productInfo() const { return "/"; }

KLProduct::Text KLProduct::imageUrl() const { return purchaseGroupPoster(); }
KLProduct::Text KLProduct::poster() const { return purchaseGroupPoster(); }
KLProduct::Text KLProduct::title() const { return purchaseGroupTitle(); }
KLProduct::Text KLProduct::itemTitle() const { return purchaseGroupTitle(); }

// Missing bounds read as 0. Without a start, any moment after 1970 is late enough; without an end,
// `t < 0` fails and the answer is false. With bounds 100 and 200, time 150 is inside, while 100
// and 200 themselves are not.
bool KLProduct::isConsumable() const {
  const auto period = consumptionPeriod();
  const double from = period && period->from() ? static_cast<double>(*period->from()) : 0;
  const double to = period && period->to() ? static_cast<double>(*period->to()) : 0;
  const double t = now();
  return t > from && t < to;
}

// One such entry anywhere in the list is enough: 4.99 and 0 together count as free. An empty list
// is not free, since the loop never runs.
bool KLProduct::isFree() const {
  // The real price decides: 0.99 is a price, not free. An entry without a
  // price or value still reads as 0.
  for (const auto& entry : priceList()) {
    const auto value = entry ? entry->priceValue() : std::nullopt;
    if (!value || *value == 0.0) return true;
  }
  return false;
}

bool KLProduct::isPackage() const { return purchaseItems().size() > 1; }

// Answers "locked" whenever it cannot find out: no items, a null first item, a failed lookup or an
// unhandled item type all give true. The package test must come first, because below it only the
// first item is considered.
bool KLProduct::isParentallyLocked() const {
  if (isPackage()) return false;
  const auto items = purchaseItems();
  if (items.empty() || !items.front()) return true;
  const auto& item = items.front();
  // A missing id becomes an empty string and still goes through the lookup, whose failure is
  // handled below.
  const std::string idText = item->id().value_or("");
  switch (item->type()) {
    case KLPurchaseItemTypeLive: {
      // Channels are looked up by number, so the id text is parsed first; text that is no number
      // is passed on as a null Any. Films, further down, are looked up by the text itself.
      platform::foundation::NumberFormatter formatter;
      const auto number = formatter.numberFromString(idText);
      // Read as the platform reads a real as an integer: clamped, never a cast out of range.
      const Any channelId = number ? Any(Any(*number).intValue()) : Any();
      ErrorPtr error;
      const auto& channelLocked = KLRecordLookups::installed().channelIsParentalLocked;
      // The lookup is an installed hook and may be unset, which counts as no answer. The optional
      // keeps "not locked" (false) apart from "unknown" (nullopt), and only the latter is logged
      // and treated as locked.
      const auto locked = channelLocked ? channelLocked(channelId, &error) : std::nullopt;
      if (!locked) {
        platform::base::SystemLog::write(platform::base::format(
            "Failed to get channel by id. Error: %@", error ? Any(error->localizedDescription()) : Any()));
        return true;
      }
      return *locked;
    }
    case KLPurchaseItemTypeOnDemand: {
      ErrorPtr error;
      const auto& movieOf = KLRecordLookups::installed().movieById;
      // An unset hook and a film that was not found both end as a null pointer, so one test below
      // covers them. `error` may still be empty then, which is why the log line checks it.
      auto movie = movieOf ? movieOf(idText, &error) : nullptr;
      if (!movie) {
        platform::base::SystemLog::write(platform::base::format(
            "Failed to get movie with id. Error: %@", error ? Any(error->localizedDescription()) : Any()));
        return true;
      }
      return movie->isParentalyLocked();
    }
    default:
      return true;
  }
}

// Looks at the first price only, as the text in priceDescription does. Without a usable first
// price the answer is false.
bool KLProduct::isPriceInPayPoints() const {
  const auto prices = priceList();
  if (prices.empty() || !prices.front() || !prices.front()->price()) return false;
  return prices.front()->price()->type() == PriceTypePoints;
}

namespace {
// Flattens the media of several contents into one list, keeping their order and any duplicates.
// Null contents are skipped.
KLProduct::List<KLContentMediaProtocol> variantsOfContents(const KLProduct::List<KLContentProtocol>& contents) {
  KLProduct::List<KLContentMediaProtocol> out;
  for (const auto& content : contents) {
    if (!content) continue;
    auto medias = content->contentMediaItems();
    out.insert(out.end(), medias.begin(), medias.end());
  }
  return out;
}
}  // namespace

// The product's own media come first, then those of its variants in order: 2 of its own and
// variants with 1 and 3 give 6 entries. It goes one level deep, as a variant's contents are read
// but not its own variants.
KLProduct::List<KLContentMediaProtocol> KLProduct::variants() const {
  auto out = variantsOfContents(contentItems());
  for (const auto& variant : productVariants()) {
    if (!variant) continue;
    auto medias = variantsOfContents(variant->contentItems());
    if (!medias.empty()) out.insert(out.end(), medias.begin(), medias.end());
  }
  return out;
}

// Both ends are exclusive. A missing end reads as 0, so a period without one is never current; a
// missing period gives false as well.
bool KLProduct::isInPurchasePeriod() const {
  const auto period = purchasePeriod();
  if (!period) return false;
  const double t = now();
  return t > static_cast<double>(period->from().value_or(0)) && t < static_cast<double>(period->to().value_or(0));
}

// True only before the period starts. With a start of 2000, time 1500 allows preorder and 2001 is
// inside the period if it ends later; at exactly 2000 neither this nor isInPurchasePeriod is true.
// A missing start reads as 0, so there is no preorder.
bool KLProduct::isAvailableForPreorder() const {
  const auto period = purchasePeriod();
  if (!period) return false;
  return now() < static_cast<double>(period->from().value_or(0));
}

// A single purchase info that refuses client purchase blocks the whole product. Null entries are
// ignored, and a product without purchase infos counts as enabled.
bool KLProduct::isPurchaseEnabled() const {
  for (const auto& info : purchaseInfoItems()) {
    if (info && !info->clientPurchaseEnabled()) return false;
  }
  return true;
}

// The stored flag is the shortcut: once true, the media are not searched again. A negative result
// is not stored, because contents and variants may be set later and change it.
bool KLProduct::hasMobileResourcesInHls() {
  if (mobileInHls()) return true;
  bool found = false;
  for (const auto& media : variants()) {
    if (media && media->hasMobileResourcesInHls()) {
      found = true;
      break;
    }
  }
  // Once found it stays: setting only ever moves the flag from NO to YES.
  if (found) setMobileInHls(true);
  return found;
}

// The product's own mark is tested first, then that of its direct variants; variants of variants
// are not searched.
bool KLProduct::isFavouritedOrHasFavouriteVariant() const {
  if (isFavourited()) return true;
  for (const auto& variant : productVariants()) {
    if (variant && variant->isFavourited()) return true;
  }
  return false;
}

// Index 0 is the product itself and index n is variant n - 1. With 3 variants, 0 to 3 are valid: 3
// reads variants[2], and 4 gives nullptr. Only the first content counts, and one that is not a
// KOLContent also gives nullptr.
std::shared_ptr<KOLContent> KLProduct::contentForVariantAtIndex(std::uint64_t index) const {
  if (index == 0) {
    const auto contents = contentItems();
    return contents.empty() ? nullptr : std::dynamic_pointer_cast<KOLContent>(contents.front());
  }
  const auto variants = productVariants();
  // `index` is unsigned, but 0 has already returned above, so the subtraction cannot wrap around.
  // The range test must precede the element access.
  if (index - 1 >= variants.size() || !variants[index - 1]) return nullptr;
  const auto contents = variants[index - 1]->contentItems();
  return contents.empty() ? nullptr : std::dynamic_pointer_cast<KOLContent>(contents.front());
}

KLProduct::List<KLPurchasableItemProtocol> KLProduct::purchaseVariantsWithActiveSubscriptionsIds(
    const std::vector<std::string>&) const {
  return {};
}

bool KLProduct::isSubscription() const { return false; }

}  // namespace lumidor
