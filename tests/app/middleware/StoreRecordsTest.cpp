// The price, purchase, subscription and product records: how they read the
// middleware's JSON and answer the store's questions.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "middleware/records/KLActiveSubscription.h"
#include "middleware/records/KLPeriod.h"
#include "middleware/records/KLPrice.h"
#include "middleware/records/KLPriceItem.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/records/KLSubscription.h"
#include "middleware/records/KLSubscriptionPeriod.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentMedia.h"
#include "middleware/records/KOLPurchaseInfo.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;

// A manual clock at `seconds` since 1970 for one test.
class ClockAt {
 public:
  // The clock is set for all code that asks for the current one, and stays until the destructor
  // runs. The object therefore needs a name: an unnamed temporary would take the clock away again
  // at the end of its own statement.
  explicit ClockAt(double seconds)
      : clock_(std::make_shared<platform::base::ManualClock>(platform::base::Date::fromTimeIntervalSince1970(seconds))) {
    platform::base::Clock::setCurrent(clock_);
  }
  // Clears the current clock instead of bringing back an earlier one, so two of these must not be
  // nested: the end of the inner one would also end the outer one's time.
  ~ClockAt() { platform::base::Clock::setCurrent(nullptr); }

 private:
  std::shared_ptr<platform::base::ManualClock> clock_;
};

// A store product with one price-list entry.
std::shared_ptr<KLProduct> productWithPrice(const std::string& price) {
  // The price is pasted in as it stands, so it must be a complete JSON object. The tail then
  // closes the entry, its list, the purchase info, the array and the product, in that order.
  auto product = KLProduct::initWithDictionary(
      anyFromJson(R"({"id":"p","purchaseInfo":[{"subscriptionId":"s","priceList":[{"id":"e","price":)" + price + "}]}]}"),
      nullptr);
  // ASSERT_TRUE returns without a value and so cannot be used in a function that returns one. The
  // caller gets the null pointer after the failure is noted.
  EXPECT_TRUE(product);
  return product;
}

TEST(StoreRecordsTest, WordTablesAndNumbers) {
  struct Case {
    const char* json;
    // Expected codes of the three words; 0 is the result for a word outside the table, a value
    // that is not a word, or a missing one.
    std::uint64_t priceType, billing, unit;
    std::optional<std::int64_t> rentalValue;
  };
  // The words must match exactly: Points with a capital and oneTime without its hyphen both give
  // 0, and so does the number 7. The rental value is read more loosely: the real 2.7 is cut to 2,
  // the string 48 is read as a number, and a missing value stays empty instead of becoming 0.
  const Case cases[] = {
      {R"({"price":{"type":"points"},"billingType":"periodic","rentalPeriodUnit":"month","rentalPeriodValue":1})", 2, 2,
       3, 1},
      {R"({"price":{"type":"currency"},"billingType":"one-time","rentalPeriodUnit":"hour","rentalPeriodValue":2.7})", 1,
       1, 1, 2},
      {R"({"price":{"type":"Points"},"billingType":"oneTime","rentalPeriodUnit":"fixed","rentalPeriodValue":"48"})", 0,
       0, 4, 48},
      {R"({"price":{},"billingType":7,"rentalPeriodUnit":"day"})", 0, 0, 2, std::nullopt},
  };
  for (const auto& c : cases) {
    // Adds the JSON of the current row to each failure inside the loop, which otherwise would not
    // show which row it came from.
    SCOPED_TRACE(c.json);
    auto item = KLPriceItem::initWithDictionary(anyFromJson(c.json), nullptr);
    ASSERT_TRUE(item);
    // Holds for the empty price object of the last row too: it still makes a price, with type 0.
    ASSERT_TRUE(item->price());
    EXPECT_EQ(item->price()->type(), c.priceType);
    EXPECT_EQ(item->billingType(), c.billing);
    EXPECT_EQ(item->rentalPeriodUnit(), c.unit);
    EXPECT_EQ(item->rentalPeriodValue(), c.rentalValue);
  }

  auto price = KLPrice::initWithDictionary(anyFromJson(R"({"value":"12.5","symbol":"EUR"})"), nullptr);
  ASSERT_TRUE(price);
  // The JSON gives the value as a string, and it is read as a number all the same.
  EXPECT_EQ(price->value(), 12.5);
  EXPECT_EQ(price->symbol(), "EUR");
  // A missing value stays empty, which keeps it apart from a price of 0.
  EXPECT_FALSE(KLPrice::initWithDictionary(anyFromJson("{}"), nullptr)->value());

  // Periods keep whole seconds, truncated towards zero.
  auto period = KLPeriod::initWithDictionary(anyFromJson(R"({"from":1999,"to":3000})"), nullptr);
  // The JSON counts in milliseconds: 1999 is one whole second with 999 left over, which are
  // dropped.
  EXPECT_EQ(period->from(), 1);
  EXPECT_EQ(period->to(), 3);
  // Minus 1.5 seconds becomes -1; rounding down would have given -2.
  EXPECT_EQ(KLPeriod::initWithDictionary(anyFromJson(R"({"from":-1500})"), nullptr)->from(), -1);
  EXPECT_FALSE(KLPeriod::initWithDictionary(anyFromJson("{}"), nullptr)->to());
  // A real, also one beyond the 64-bit range (found by fuzzing), is truncated
  // and clamped as the platform reads a real as an integer.
  auto far = KLPeriod::initWithDictionary(anyFromJson(R"({"from":-4.5e121,"to":4.5e121})"), nullptr);
  // The real is clamped to the 64-bit range first and divided by 1000 afterwards, so the result is
  // a thousandth of the limit. Dividing first would still leave a number far out of range, and
  // clamping that would give the limit itself.
  EXPECT_EQ(far->from(), std::numeric_limits<std::int64_t>::min() / 1000);
  EXPECT_EQ(far->to(), std::numeric_limits<std::int64_t>::max() / 1000);
  // The fraction goes first, leaving 2999 milliseconds, and the division then leaves 2 seconds.
  EXPECT_EQ(KLPeriod::initWithDictionary(anyFromJson(R"({"to":2999.9})"), nullptr)->to(), 2);

  struct ItemCase {
    const char* word;
    std::uint64_t code;
  };
  // The whole word has to match, letter case included: permanent-recording without its final s
  // gives 0, and so does LIVE.
  for (const auto& c : {ItemCase{"on-demand", 1}, ItemCase{"live", 2}, ItemCase{"permanent-recordings", 7},
                        ItemCase{"permanent-recording", 0}, ItemCase{"various", 8}, ItemCase{"LIVE", 0}}) {
    auto item = KLPurchaseItem::initWithDictionary(anyFromJson(std::string(R"({"id":"9","type":")") + c.word + "\"}"), nullptr);
    EXPECT_EQ(item->type(), c.code) << c.word;
  }
}

TEST(StoreRecordsTest, FailingElementsAreLeftOut) {
  platform::testing::LogCapture log;
  // Of the three entries the second has an object for its id and the third is no object at all.
  // Both are dropped with one log line each, hence the count of 2, and the record itself is still
  // made.
  auto info = KOLPurchaseInfo::initWithDictionary(
      anyFromJson(R"({"subscriptionId":"s","clientPurchaseEnabled":true,"priceList":[{"id":"ok"},{"id":{"bad":1}},"x"]})"),
      nullptr);
  ASSERT_TRUE(info);
  // Ends the test on any other size, because the next line reads the first element.
  ASSERT_EQ(info->priceList().size(), 1u);
  EXPECT_EQ(info->priceList()[0]->id(), "ok");
  EXPECT_EQ(log.count("Failed to create PriceItem. Error: "), 2u);

  // A price that does not map leaves the entry without one.
  auto item = KLPriceItem::initWithDictionary(anyFromJson(R"({"id":"e","price":{"symbol":{"x":1}}})"), nullptr);
  // The failure stops at the level where it happens: the symbol spoils the price, but the entry
  // that holds the price survives.
  ASSERT_TRUE(item);
  EXPECT_FALSE(item->price());
  // Reads through the missing price and answers empty, so callers need not test for the price
  // first.
  EXPECT_FALSE(item->priceValue());
}

TEST(StoreRecordsTest, SubscriptionsAndActiveSubscriptions) {
  platform::testing::LogCapture log;
  // Here purchaseInfo is a single object with one priceItem, unlike the store product further
  // down, where it is an array whose entries hold price lists.
  auto subscription = KLSubscription::initWithDictionary(anyFromJson(R"({
      "id":"s1","title":"Basic","tag":"b","description":"All channels",
      "subscriptionPeriod":{"from":1999,"to":5000},
      "purchaseInfo":{"priceItem":{"billingType":"periodic","rentalPeriodUnit":"month"}},
      "type":"base","poster":"http://x/p.png","isPrivate":true})"),
                                                         nullptr);
  ASSERT_TRUE(subscription);
  EXPECT_EQ(subscription->subscriptionDescription(), "All channels");
  ASSERT_TRUE(subscription->subscriptionPeriod());
  // The date is built from whole seconds as well: 1999 milliseconds give 1.0 and not 1.999.
  EXPECT_EQ(subscription->subscriptionPeriod()->from()->timeIntervalSince1970(), 1.0);
  ASSERT_TRUE(subscription->price());
  // The codes are those of the word table tested above: periodic is 2 and month is 3.
  EXPECT_EQ(subscription->price()->billingType(), 2u);
  EXPECT_EQ(subscription->price()->rentalPeriodUnit(), 3u);
  EXPECT_TRUE(subscription->isPrivate());
  EXPECT_FALSE(subscription->consumptionPeriod());

  // An array stands where the price item's object is expected. The subscription is kept without a
  // price and the cause goes to the log.
  auto broken = KLSubscription::initWithDictionary(anyFromJson(R"({"id":"s2","purchaseInfo":{"priceItem":[1]}})"), nullptr);
  ASSERT_TRUE(broken);
  EXPECT_FALSE(broken->price());
  EXPECT_TRUE(log.contains("Failed to mangle priceItem object. Error: "));

  auto active = KLActiveSubscription::initWithDictionary(
      anyFromJson(R"({"id":"a1","subscriptionId":"s1","availabilityPeriod":{"to":3000},"status":"active"})"), nullptr);
  ASSERT_TRUE(active);
  // The record's own id and the id of the subscription it refers to are two different things and
  // must not be swapped.
  EXPECT_EQ(active->activeSubscriptionId(), "a1");
  EXPECT_EQ(active->subscriptionId(), "s1");
  EXPECT_EQ(active->availabilityPeriod()->to(), 3);
}

TEST(StoreRecordsTest, ProductReadsItsPurchaseInfoArray) {
  platform::testing::LogCapture log;
  auto product = KLProduct::initWithDictionary(anyFromJson(R"({
      "id":"pg1","tag":"t","title":"Title","poster":"http://x/p.jpg","type":"catch-up-tv-window",
      "items":[{"id":"1","type":"on-demand"},{"id":{"x":1}}],
      "purchaseInfo":[
        {"subscriptionId":"a","offerVersion":"v1","clientPurchaseEnabled":true,
         "priceList":[{"id":"a1","price":{"value":3}},{"id":"a2","price":{"value":4}}]},
        {"subscriptionId":"b","offerVersion":"v2","clientPurchaseEnabled":true,
         "priceList":[{"id":"b1","price":{"value":5}}]}],
      "purchasePeriod":{"from":1000,"to":9000},"ageRating":12,"rating":4.5,"isPrivate":true})"),
                                               nullptr);
  ASSERT_TRUE(product);
  EXPECT_EQ(product->purchaseGroupId(), "pg1");
  EXPECT_EQ(product->title(), "Title");
  EXPECT_EQ(product->imageUrl(), "http://x/p.jpg");
  EXPECT_EQ(product->type(), KLProductTypeCatchUpTvWindow);
  // With two purchase infos the scalar getters do not agree on an entry: the subscription id comes
  // from the last one, the offer version below from the first. The list getters gather both, in
  // the order of the JSON.
  EXPECT_EQ(product->subscriptionId(), "b");
  EXPECT_EQ(product->subscriptions(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(product->offerVersion(), "v1");
  EXPECT_EQ(product->purchaseInfoItems().size(), 2u);
  std::vector<std::string> ids;
  for (const auto& entry : product->priceList()) ids.push_back(entry->id().value_or(""));
  // The price lists of all purchase infos are joined into one, with the order kept both between
  // the infos and within each.
  EXPECT_EQ(ids, (std::vector<std::string>{"a1", "a2", "b1"}));
  // The second item has an object for its id, so it is left out and logged while the product is
  // kept.
  ASSERT_EQ(product->purchaseItems().size(), 1u);
  EXPECT_EQ(product->purchaseItems()[0]->type(), KLPurchaseItemTypeOnDemand);
  EXPECT_TRUE(log.contains("Failed to create PurchaseItem. Error: "));
  EXPECT_EQ(product->ageRating().intValue(), 12);
  EXPECT_TRUE(product->isPrivate());
  EXPECT_EQ(product->productInfo(), "/");
  EXPECT_FALSE(product->isSubscription());
  // The product has been given no variants; the result is empty even for a subscription id that it
  // lists itself.
  EXPECT_TRUE(product->purchaseVariantsWithActiveSubscriptionsIds({"a"}).empty());

  // Words outside the table keep the product, with type 0.
  EXPECT_EQ(KLProduct::initWithDictionary(anyFromJson(R"({"type":"on_demand"})"), nullptr)->type(), 0);
}

TEST(StoreRecordsTest, FreeTestAndPriceText) {
  struct Case {
    const char* price;
    bool free;
    const char* text;
    bool points;
  };
  // The text is the symbol, a blank and the value without trailing zeros, so 0.5 stays 0.5 and 12
  // gets no decimals. A free product prints the word free instead. A price in points drops its
  // symbol but keeps the blank, hence the leading space before 300. An entry whose price has no
  // value counts as free, like one with the value 0.
  const Case cases[] = {
      {R"({"value":0,"type":"currency","symbol":"EUR"})", true, "free", false},
      // A price below one is a price, not free.
      {R"({"value":0.99,"type":"currency","symbol":"EUR"})", false, "EUR 0.99", false},
      {R"({"value":0.5,"type":"currency","symbol":"EUR"})", false, "EUR 0.5", false},
      {R"({"value":12,"type":"currency","symbol":"EUR"})", false, "EUR 12", false},
      {R"({"value":300,"type":"points","symbol":"pts"})", false, " 300", true},
      {R"({"type":"currency","symbol":"EUR"})", true, "free", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.price);
    auto product = productWithPrice(c.price);
    EXPECT_EQ(product->isFree(), c.free);
    EXPECT_EQ(product->priceDescription(), c.text);
    EXPECT_EQ(product->isPriceInPayPoints(), c.points);
  }
  // No price entry at all is a different case from an entry without a value: the product is then
  // neither free nor priced in points, and its text is empty.
  auto empty = KLProduct::initWithDictionary(anyFromJson(R"({"id":"p","purchaseInfo":[]})"), nullptr);
  EXPECT_FALSE(empty->isFree());
  EXPECT_FALSE(empty->isPriceInPayPoints());
  EXPECT_EQ(empty->priceDescription(), "");
  EXPECT_FALSE(empty->offerVersion());
}

TEST(StoreRecordsTest, PurchasedProductReadsItsPurchaseInfoObject) {
  struct Case {
    const char* price;
    bool free;
    const char* text;
  };
  // A purchased product prints a zero price as a price, EUR 0, where the store product says free.
  // In the last row the price cannot be mapped, so there is none: the product is not free and has
  // no text.
  for (const auto& c : {Case{R"({"value":0,"symbol":"EUR"})", true, "EUR 0"},
                        Case{R"({"value":0.99,"symbol":"EUR"})", false, "EUR 0.99"},
                        Case{R"({"value":0.5,"symbol":"EUR"})", false, "EUR 0.5"},
                        Case{R"({"symbol":{"bad":1}})", false, ""}}) {
    SCOPED_TRACE(c.price);
    auto product = KLPurchasedProduct::initWithDictionary(
        anyFromJson(std::string(R"({"id":"pg","title":"T","poster":"P","type":"live","ageRating":6,
            "items":[{"id":"4","type":"live"}],"rentalPeriodValue":2,"purchaseTimestamp":1600000000999,
            "availabilityPeriod":{"from":1000,"to":5000},
            "purchaseInfo":{"subscriptionId":"s9","priceItem":{"billingType":"one-time","rentalPeriodUnit":"day",
            "price":)") + c.price + "}}}"),
        nullptr);
    ASSERT_TRUE(product);
    EXPECT_EQ(product->isFree(), c.free);
    EXPECT_EQ(product->priceDescription(), c.text);
    EXPECT_EQ(product->purchaseGroupId(), "pg");
    EXPECT_EQ(product->imageUrl(), "P");
    EXPECT_EQ(product->type(), KLProductTypeLive);
    EXPECT_EQ(product->ageRating().intValue(), 6);
    EXPECT_EQ(product->subscriptionId(), "s9");
    EXPECT_EQ(product->billingType(), 1u);
    EXPECT_EQ(product->rentalPeriodUnit(), 2u);
    // Read from the top level of the product, while the billing type and the unit above come from
    // the price item inside purchaseInfo.
    EXPECT_EQ(product->rentalPeriodValue().intValue(), 2);
    // Milliseconds again: the trailing 999 are dropped and not rounded up to the next second.
    EXPECT_EQ(product->purchaseTimestamp()->timeIntervalSince1970(), 1600000000.0);
    EXPECT_EQ(product->purchaseItems().size(), 1u);
    auto available = product->availablePeriod();
    EXPECT_EQ(available->from(), 1);
    EXPECT_EQ(available->to(), 5);
    // Compares the pointers and not the values: availablePeriod hands out an object of its own
    // with the same bounds.
    EXPECT_NE(available, product->availabilityPeriod());
    // The JSON names an availability period but no purchase period, and without one the answer is
    // no.
    EXPECT_FALSE(product->isInPurchasePeriod());
  }
}

TEST(StoreRecordsTest, PeriodTests) {
  // Both periods run from second 100 to second 200; the JSON has them in milliseconds.
  auto product = KLProduct::initWithDictionary(
      anyFromJson(R"({"purchasePeriod":{"from":100000,"to":200000},"consumptionPeriod":{"from":100000,"to":200000}})"),
      nullptr);
  // Available from second 0 to second 150, so it expires in the middle of the periods above.
  auto purchased = KLPurchasedProduct::initWithDictionary(anyFromJson(R"({"availabilityPeriod":{"from":0,"to":150000}})"),
                                                          nullptr);
  auto bare = KLProduct::initWithDictionary(anyFromJson("{}"), nullptr);
  struct Case {
    double now;
    bool inPeriod, preorder, consumable, expired;
  };
  // Both ends of a period lie outside it: at 100 the purchase has not begun, yet preorder is
  // already over, and at 200 it has ended. Second 101 is the first of the rows inside. Expiry
  // includes its bound, so the purchased product is expired at exactly 150.
  for (const auto& c : {Case{99, false, true, false, false}, Case{100, false, false, false, false},
                        Case{101, true, false, true, false}, Case{150, true, false, true, true},
                        Case{200, false, false, false, true}}) {
    SCOPED_TRACE(c.now);
    // Lives for one round of the loop, so its clock is taken away before the next round sets
    // another.
    ClockAt clock(c.now);
    EXPECT_EQ(product->isInPurchasePeriod(), c.inPeriod);
    EXPECT_EQ(product->isAvailableForPreorder(), c.preorder);
    EXPECT_EQ(product->isConsumable(), c.consumable);
    EXPECT_EQ(purchased->isExpired(), c.expired);
    // A product without periods answers no to all three questions, whatever the time is.
    EXPECT_FALSE(bare->isInPurchasePeriod());
    EXPECT_FALSE(bare->isAvailableForPreorder());
    EXPECT_FALSE(bare->isConsumable());
  }
}

TEST(StoreRecordsTest, PurchaseEnabledPackageAndLockWithoutLookup) {
  // Wraps the array text in a product and returns its answer. The product is a temporary, which is
  // fine here as a plain truth value comes out.
  auto enabled = [](const char* infos) {
    return KLProduct::initWithDictionary(anyFromJson(std::string(R"({"purchaseInfo":)") + infos + "}"), nullptr)
        ->isPurchaseEnabled();
  };
  // An empty list counts as enabled, since no entry forbids the purchase.
  EXPECT_TRUE(enabled("[]"));
  EXPECT_TRUE(enabled(R"([{"clientPurchaseEnabled":true}])"));
  // One disabled entry is enough to forbid the purchase. It stands in the middle, so a check of
  // the first or the last entry alone would not pass here.
  EXPECT_FALSE(enabled(
      R"([{"clientPurchaseEnabled":true},{"clientPurchaseEnabled":false},{"clientPurchaseEnabled":true}])"));

  auto package = KLProduct::initWithDictionary(anyFromJson(R"({"items":[{"id":"1","type":"live"},{"id":"2","type":"live"}]})"),
                                               nullptr);
  // Two items make a package, and a package does not report itself as locked.
  EXPECT_TRUE(package->isPackage());
  EXPECT_FALSE(package->isParentallyLocked());
  // A single item or an empty list is no package, and in both cases the product reports itself as
  // locked.
  for (const char* items : {R"([{"id":"1","type":"catch-up-tv-window"}])", "[]"}) {
    auto single = KLProduct::initWithDictionary(anyFromJson(std::string(R"({"items":)") + items + "}"), nullptr);
    EXPECT_FALSE(single->isPackage());
    EXPECT_TRUE(single->isParentallyLocked()) << items;
  }
}

TEST(StoreRecordsTest, VariantsAndFavourites) {
  auto product = KLProduct::initWithDictionary(anyFromJson("{}"), nullptr);
  // An index without content gives null instead of failing, here on a product that has neither
  // contents nor variants.
  EXPECT_FALSE(product->contentForVariantAtIndex(0));
  EXPECT_TRUE(product->variants().empty());
  EXPECT_FALSE(product->hasMobileResourcesInHls());

  auto other = KLProduct::initWithDictionary(anyFromJson("{}"), nullptr);
  product->setProductVariants({other});
  // The variant that was added has no content, so index 1 is empty just like index 2, which lies
  // past the end.
  EXPECT_FALSE(product->contentForVariantAtIndex(1));
  EXPECT_FALSE(product->contentForVariantAtIndex(2));
  EXPECT_FALSE(product->isFavouritedOrHasFavouriteVariant());
  // Marked after it was handed over: the product has to hold this same object, not a copy, for the
  // next line to see the change.
  other->setIsFavourited(true);
  EXPECT_TRUE(product->isFavouritedOrHasFavouriteVariant());

  // Once the mobile HLS flag is set it stays.
  product->setMobileInHls(true);
  // Neither the product nor its variant has any content, so the flag alone gives this answer.
  EXPECT_TRUE(product->hasMobileResourcesInHls());
}

TEST(StoreRecordsTest, VariantsComeFromContentsThenProductVariants) {
  // Makes a content media with one HLS resource. The profiles word decides whether that resource
  // counts as one for mobile devices.
  auto media = [](const char* id, const char* profiles) {
    auto m = KOLContentMedia::initWithDictionary(
        anyFromJson(std::string(R"({"id":")") + id + R"(","mediaResources":[{"src":"http://x/)" + id +
             R"(.m3u8","protocolStack":"hls","profiles":")" + profiles + "\"}]}"),
        nullptr);
    EXPECT_TRUE(m);
    // Converted to the protocol's pointer type, which is what the media list of a content is built
    // from below.
    return std::shared_ptr<KLContentMediaProtocol>(m);
  };
  // Two media in one content, both for the stb profile: they give two variants but fill a single
  // content index, and neither is a mobile resource.
  auto own = std::make_shared<KOLContent>(KLContentInfoPtr(), KOLContent::ContentMediaItems{media("m1", "stb"), media("m2", "stb")});
  auto mobile = std::make_shared<KOLContent>(KLContentInfoPtr(), KOLContent::ContentMediaItems{media("m3", "mobile-device")});
  auto product = KLProduct::initWithDictionary(anyFromJson("{}"), nullptr);
  auto withContent = KLProduct::initWithDictionary(anyFromJson("{}"), nullptr);
  auto withoutContent = KLProduct::initWithDictionary(anyFromJson("{}"), nullptr);
  product->setContentItems({own});
  withContent->setContentItems({mobile});
  // The variant without content comes first on purpose, to show whether it takes up an index.
  product->setProductVariants({withoutContent, withContent});

  std::vector<std::string> ids;
  for (const auto& variant : product->variants()) ids.push_back(variant->contentMediaId().value_or(""));
  // One entry for each media, the product's own before those of its variants; the variant without
  // content adds nothing.
  EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m2", "m3"}));
  // This index counts contents and then product variants, not the entries of variants(): 0 is the
  // product's own content, 1 the variant without content and therefore null, 2 the variant with
  // the mobile content, and 3 is past the end. An index taken from variants() must not be used
  // here, since m2 stands at 1 there.
  EXPECT_EQ(product->contentForVariantAtIndex(0), own);
  EXPECT_FALSE(product->contentForVariantAtIndex(1));
  EXPECT_EQ(product->contentForVariantAtIndex(2), mobile);
  EXPECT_FALSE(product->contentForVariantAtIndex(3));

  // The product's own media have no mobile profile, so the yes comes from m3 in the second
  // variant.
  EXPECT_TRUE(product->hasMobileResourcesInHls());
  // What was found is now kept in the flag, which is why the answer outlives the variants it came
  // from.
  EXPECT_TRUE(product->mobileInHls());
  // Takes away the one mobile resource; looking through the contents again would now find none.
  product->setProductVariants({});
  EXPECT_TRUE(product->hasMobileResourcesInHls());  // the first YES stays
}

}  // namespace
}  // namespace lumidor
