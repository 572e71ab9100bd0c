// The newer road's store records: decoding, the answers they compute, the
// content interfaces they answer, and marks set from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/ProductPurchasableItemViewModel.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLPurchaseItem.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLPurchaseInfo.h"
#include "pipeline/Content.h"
#include "pipeline/ContentInfo.h"
#include "pipeline/ContentMedia.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/MediaResourceResponseData.h"
#include "pipeline/PriceList.h"
#include "pipeline/Product.h"
#include "pipeline/ProductsApi.h"
#include "pipeline/Subscription.h"
#include "platform/base/Clock.h"
#include "model/KOLMediaVariantsProviderProtocol.h"
#include "pipeline/ProductsManager.h"
#include "pipeline/SubscriptionsManager.h"
#include "support/JsonText.h"

namespace lumidor {
namespace {

// The parse result is dereferenced without a check, so the text must be well-formed JSON, also
// where a test glues it together from pieces.
JSON json(const std::string& text) { return *JSON::parse(text); }

// Builds records that are default-constructed and then filled by parse(); types that offer an
// initWithDictionary factory are built through that instead. Fields missing from the text keep
// whatever the default constructor and parse() leave in them.
template <class R>
std::shared_ptr<R> record(const std::string& text) {
  auto r = std::make_shared<R>();
  r->parse(json(text));
  return r;
}

// Turns the clock's seconds into whole milliseconds, the unit in which the period and expiry
// values are written, and cuts off the fraction.
std::int64_t nowMs() {
  return static_cast<std::int64_t>(platform::base::Clock::currentDate().timeIntervalSince1970() * 1000);
}

// A film product with one item whose content joins `info` and `media`.
ProductPtr filmProduct(const std::string& id, const ContentInfoPtr& info, const ContentMediaPtr& media,
                       const std::string& extra = "") {
  // The item takes the media's id, so the media must have one. `extra` is spliced in before the
  // closing brace and therefore has to start with a comma when it isn't empty.
  auto product = record<Product>(R"({"id":")" + id + R"(","title":"T )" + id + R"(","type":"on-demand",
      "items":[{"id":")" + *media->id() + R"(","type":"on-demand"}])" + extra + "}");
  // The content holds the given pointers, not copies, so a mark made on the media through this
  // product shows on the fixture's own `sd` or `hd`.
  product->items->front()->setContent(Content::make(info, media));
  // Set by hand because the JSON carries no content info id; grouping by film depends on it.
  product->setContentInfoId(info->id());
  return product;
}

// GoogleTest builds a new fixture for each test, so marks left on these records don't leak into
// the next one. Both media name content info 5000, which makes products built from them variants
// of one film.
class NewerStoreRecordsTest : public ::testing::Test {
 protected:
  // The facade is a process-wide singleton and outlives the fixture. Without this reset, an active
  // subscription set by one test would change the price and free answers in later ones.
  void TearDown() override {
    KolvaneSdk::sharedInstance().setActiveSubscriptions(std::nullopt);
    KolvaneSdk::sharedInstance().setUserData(std::nullopt);
  }
  // The id must equal the contentInfoId of the two media below, since contents are paired by it.
  ContentInfoPtr info = record<ContentInfo>(R"({"id":"5000","title":"Film","ageRating":12})");
  ContentMediaPtr sd = record<ContentMedia>(
      R"({"id":"10","contentInfoId":"5000","quality":"sd","mediaResources":[{"protocolStack":"hls","profiles":"mobile-device,tablet"}]})");
  // Differs from `sd` in its protocol stack too: both have mobile profiles, but only `sd` is HLS,
  // which lets the mobile and HLS checks be told apart.
  ContentMediaPtr hd = record<ContentMedia>(
      R"({"id":"11","contentInfoId":"5000","quality":"hd","mediaResources":[{"protocolStack":"http","profiles":"mobile-device,tablet"}]})");
};

TEST_F(NewerStoreRecordsTest, PriceListRecordsReadTheirWordsExactly) {
  // Words are matched with their case. A type that is present but unknown, such as "Currency",
  // reads as points, while a missing type reads as none.
  struct Case {
    std::string price;
    std::uint64_t type;
  } prices[] = {{R"({"value":4.99,"symbol":"EUR","type":"currency"})", PriceTypeCurrency},
                {R"({"value":100,"symbol":"pts","type":"points"})", PriceTypePoints},
                {R"({"value":1,"type":"Currency"})", PriceTypePoints},
                {R"({"value":1})", PriceTypeNone}};
  for (const auto& c : prices) EXPECT_EQ(Price::initWithDictionary(json(c.price))->type(), c.type) << c.price;

  // "weekly" is no known billing word and falls back to none, while "day" in the same record is
  // still read; one bad word doesn't spoil its neighbours.
  auto item = PriceItem::initWithDictionary(json(R"({"billingType":"weekly","rentalPeriodUnit":"day"})"));
  EXPECT_EQ(item->id(), "");  // a plain read: always an id
  EXPECT_EQ(item->priceValue(), 0.0);
  EXPECT_EQ(item->billingType(), BillingTypeNone);
  EXPECT_EQ(item->rentalPeriodUnit(), RentalPeriodUnitDay);
  EXPECT_EQ(PriceItem::initWithDictionary(json(R"({"billingType":"oneTime"})"))->billingType(), BillingTypeOneTime);

  // Both spellings of the id and both forms of the prices are given, to fix which one wins: `id`
  // beats `subscriptionId`, and a list that is present beats the single item even when it is
  // empty.
  auto both = PurchaseInfo::initWithDictionary(json(R"({"subscriptionId":"a","id":"b","priceList":[],"priceItem":{"id":"x"}})"));
  EXPECT_EQ(both->subscriptionId(), "b");
  ASSERT_TRUE(both->priceListIfAny());
  EXPECT_TRUE(both->priceListIfAny()->empty());
  // With no list, the single `priceItem` becomes a list of one, so readers of priceList() need no
  // second path.
  auto single = PurchaseInfo::initWithDictionary(json(R"({"subscriptionId":"a","priceItem":{"id":"x"}})"));
  EXPECT_EQ(single->subscriptionId(), "a");
  ASSERT_EQ(single->priceList().size(), 1u);
  // A `priceList` of the wrong type counts as absent, which differs from the present but empty
  // list above.
  EXPECT_FALSE(PurchaseInfo::initWithDictionary(json(R"({"priceList":"no"})"))->priceListIfAny());
  // An entry that is not an object is skipped, the rest kept.
  EXPECT_EQ(PurchaseInfo::initWithDictionary(json(R"({"priceList":[1,{"id":"p"}]})"))->priceList().size(), 1u);

  auto period = Period::initWithDictionary(json(R"({"from":1577836800000})"));
  EXPECT_EQ(period->from(), 1577836800000);  // milliseconds, as received
  // A missing end stays absent instead of turning into 0, which would read as a date in 1970.
  EXPECT_FALSE(period->to());
}

TEST_F(NewerStoreRecordsTest, ProductDecodingAndItsTermAnswers) {
  // The type word is case-sensitive as well: "various" is known, but "Various" falls to `other`.
  const std::pair<const char*, ProductType> types[] = {{"kol-app", ProductType::kolApp},
                                                        {"various", ProductType::various},
                                                        {"Various", ProductType::other},
                                                        {"on-demand", ProductType::onDemand}};
  for (const auto& [word, type] : types) {
    EXPECT_EQ(record<Product>(std::string(R"({"type":")") + word + "\"}")->type, type) << word;
  }
  // An empty item list is not a package, and its media and info line are absent rather than empty.
  // contentItems() still returns a list, so callers can loop over it without a check.
  auto empty = record<Product>(R"({"items":[]})");
  EXPECT_FALSE(empty->isPackage());
  EXPECT_FALSE(empty->itemContentMedias());
  EXPECT_TRUE(empty->contentItems().empty());
  EXPECT_FALSE(empty->productInfo());

  // The two groups disagree on purpose: s1 forbids purchase and costs 0 in currency, s2 allows it
  // and costs 100 points. The answers below show how one product sums up several groups.
  const std::string terms = R"(,"purchaseInfo":[{"subscriptionId":"s1","clientPurchaseEnabled":false,"offerVersion":"7",
      "priceList":[{"id":"p1","price":{"value":0,"symbol":"EUR","type":"currency"}}]},
      {"subscriptionId":"s2","clientPurchaseEnabled":true,"priceList":[{"id":"p2","price":{"value":100,"type":"points"}}]}])";
  auto product = filmProduct("g1", info, sd, terms);
  EXPECT_EQ(product->offerVersion(), "7");
  EXPECT_EQ(product->subscriptions(), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(product->priceList().size(), 2u);
  // One group that allows purchase is enough, although s1 says false; in the same way one price in
  // points makes the next answer true.
  EXPECT_TRUE(product->isPurchaseEnabled());
  EXPECT_TRUE(product->isPriceInPayPoints());
  // Free only under an active subscription the facade knows.
  EXPECT_FALSE(product->isFree());
  // A zero price alone doesn't give the word "Free"; the amount is still printed until the
  // subscription is known to be active.
  EXPECT_EQ(product->priceDescription(), " 0");
  auto s1 = record<Subscription>(R"({"id":"s1"})");
  s1->setIsActive(true);
  // The product itself isn't touched between the two checks, so isFree() must consult the facade
  // at each call and not keep an earlier answer.
  KolvaneSdk::sharedInstance().setActiveSubscriptions(KolvaneSdk::Subscriptions{s1});
  EXPECT_TRUE(product->isFree());
  EXPECT_EQ(product->priceDescription(), "Free");
  auto money = record<Product>(R"({"purchaseInfo":[{"priceList":[{"price":{"value":4.99,"symbol":"EUR","type":"currency"}}]}]})");
  EXPECT_EQ(money->priceDescription(), "EUR 4.99");
  // Terms without any price give no text at all, so a caller has to handle the absent value and
  // not just an empty string.
  EXPECT_FALSE(record<Product>(R"({"purchaseInfo":[{"subscriptionId":"s"}]})")->priceDescription());
  EXPECT_FALSE(record<Product>(R"({"purchaseInfo":[]})")->isPurchaseEnabled());

  // One hour in milliseconds; 24 * hour is 86400000, which still fits an int.
  const auto hour = 3600000;
  // The purchase window runs from an hour ago to an hour ahead, wide enough that the time the test
  // takes doesn't matter. Use starts only tomorrow, and that future start is what makes the
  // product a preorder.
  auto periods = record<Product>(R"({"purchasePeriod":{"from":)" + std::to_string(nowMs() - hour) + R"(,"to":)" +
                                 std::to_string(nowMs() + hour) + R"(},"consumptionPeriod":{"from":)" +
                                 std::to_string(nowMs() + 24 * hour) + "}}");
  EXPECT_TRUE(periods->isInPurchasePeriod());
  EXPECT_TRUE(periods->isAvailableForPreorder());
  EXPECT_FALSE(periods->isConsumable());  // no end
  // A missing purchase period counts as closed, not as unlimited.
  EXPECT_FALSE(record<Product>("{}")->isInPurchasePeriod());
}

TEST_F(NewerStoreRecordsTest, ContentsLinesAndVariantsOfAProduct) {
  // The three results are distinct: several items give the fixed text, one item of type "other"
  // gives an empty string, and no items give no value.
  const std::pair<const char*, std::optional<std::string>> lines[] = {
      {R"({"items":[{"id":"1","type":"live"},{"id":"2","type":"on-demand"}]})", "Various items"},
      {R"({"items":[{"id":"1","type":"other"}]})", ""},
      {R"({})", std::nullopt}};
  for (const auto& [text, line] : lines) EXPECT_EQ(record<Product>(text)->productInfo(), line) << text;

  auto main = filmProduct("g1", info, sd);
  auto variant = filmProduct("g2", info, hd);
  // Only the variant is marked, so after the read below `hd` must be purchased and `sd` not; a
  // mark taken from the main product for all media would fail here.
  variant->setIsPurchased(true);
  main->setVariantProducts(std::vector<ProductPtr>{variant});
  // Reading the variants marks the shared media with their product's state.
  const auto media = main->variants();
  ASSERT_EQ(media.size(), 2u);
  EXPECT_FALSE(sd->isPurchased());
  EXPECT_TRUE(hd->isPurchased());
  // A product is a variants provider.
  std::shared_ptr<KOLMediaVariantsProviderProtocol> provider = main;
  ASSERT_TRUE(provider->contentForVariantAtIndex(0));
  // Index 0 yields the film with the media of both products, not just the main product's own.
  // Indices run over the two variants, and index 2, one past the end, gives null.
  EXPECT_EQ(provider->contentForVariantAtIndex(0)->contentMediaItems().size(), 2u);
  EXPECT_EQ(provider->contentForVariantAtIndex(1)->contentInfoId(), "5000");
  EXPECT_FALSE(provider->contentForVariantAtIndex(2));
  // New contents on every call.
  EXPECT_NE(main->contentItems().front(), main->contentItems().front());
  // One HLS medium among the variants is enough: `sd` qualifies although `hd` does not.
  EXPECT_TRUE(main->hasMobileResourcesInHls());
  EXPECT_EQ(hd->hasMobileResourcesInHls(), false);  // mobile, but plain http

  // A package: one content per item with a content, one media each.
  auto package = record<Product>(R"({"items":[{"id":"10","type":"on-demand"},{"id":"11","type":"on-demand"}]})");
  package->items->at(0)->setContent(Content::make(info, sd));
  // The second item never got a content and is skipped, so two items give one content.
  ASSERT_EQ(package->contentItems().size(), 1u);
  EXPECT_EQ(package->contentItems().front()->contentMediaItems().size(), 1u);
  EXPECT_FALSE(package->isParentallyLocked());
}

TEST_F(NewerStoreRecordsTest, PurchaseRowsBuyTheirOwnCandidate) {
  // Two price groups, of which only s1 is in the active ids passed below; this is what separates
  // the period texts of the rows.
  const std::string termsOf = R"(,"purchaseInfo":[{"subscriptionId":"s1","offerVersion":"3",
      "priceList":[{"id":"a","price":{"value":2.5,"symbol":"EUR"},"billingType":"oneTime","rentalPeriodValue":2}]},
      {"subscriptionId":"s9","priceList":[{"id":"b","price":{"value":3,"symbol":"EUR"}}]}])";
  auto main = filmProduct("g1", info, sd, termsOf);
  auto bare = filmProduct("g2", info, hd);  // no terms: offers no rows, later variants still do
  auto hdAgain = record<ContentMedia>(R"({"id":"12","contentInfoId":"5000"})");
  auto third = filmProduct("g3", info, hdAgain, termsOf);
  main->setVariantProducts(std::vector<ProductPtr>{bare, third});
  const auto rows = main->purchaseVariantsWithActiveSubscriptionsIds({"s1"});
  // main: 3 media (its own and its variants') x 2 price entries; third: 1 x 2.
  ASSERT_EQ(rows.size(), 8u);
  // Rows arrive as interface pointers, so the concrete type is needed to read the ids. The last
  // row belongs to the last variant and its second price, hence g3 with b, and s9 is not among the
  // active ids.
  auto ids = std::dynamic_pointer_cast<ProductPurchasableItemViewModel>(rows.back());
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->purchaseGroupId(), "g3");
  EXPECT_EQ(ids->priceItemId(), "b");
  EXPECT_EQ(ids->period(), "Not in your subscription");
  auto first = std::dynamic_pointer_cast<ProductPurchasableItemViewModel>(rows.front());
  // The first row comes from the main product, and its purchase group is that product's own id.
  // Buying from a row therefore buys the product that offered it, not the one on screen.
  EXPECT_EQ(first->purchaseGroupId(), "g1");
  EXPECT_EQ(first->offerVersion(), "3");
  EXPECT_EQ(first->priceSymbol(), "EUR");
  // A purchased product stops offering its own rows, but its variants go on: 8 rows less the main
  // product's 6 leaves 2.
  main->setIsPurchased(true);
  EXPECT_EQ(main->purchaseVariantsWithActiveSubscriptionsIds({"s1"}).size(), 2u);  // only the third's
}

// A holder of the product interface reads each road's items as that road's
// own records. It sets the older road's items; the newer road keeps the
// items it decoded.
TEST_F(NewerStoreRecordsTest, ItemsThroughTheProductInterface) {
  using lumidor_test::anyFromJson;
  auto older = KLProduct::initWithDictionary(anyFromJson(R"({"id":"pg","items":[{"id":"7","type":"live"}]})"), nullptr);
  auto bought = KLPurchasedProduct::initWithDictionary(
      anyFromJson(R"({"id":"pb","items":[{"id":"8","type":"on-demand"},{"id":"9","type":"on-demand"}]})"), nullptr);
  // Both factories return pointers that may be tested for null, so they are checked before the
  // dereferences below.
  ASSERT_TRUE(older && bought);
  auto newer = filmProduct("g1", info, sd);
  // Takes the interface so that both roads go through the same purchaseItems() call.
  // getObject<T>() gives null when the wrapped object is not a T, so trying the two types in turn
  // tells which road an item came from.
  auto ids = [](const KLProductProtocol& product) {
    std::vector<std::string> out;
    for (const auto& object : product.purchaseItems()) {
      if (auto item = object.getObject<KLPurchaseItem>()) {
        out.push_back("older " + item->id().value_or(""));
      } else if (auto item = object.getObject<ProductItem>()) {
        out.push_back("newer " + item->id);
      } else {
        out.push_back("unknown");
      }
    }
    return out;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ids(*older), Ids{"older 7"});
  EXPECT_EQ(ids(*bought), (Ids{"older 8", "older 9"}));
  EXPECT_EQ(ids(*newer), Ids{"newer 10"});

  // Items of another road are no items of the older one's.
  auto given = static_cast<const KLProductProtocol&>(*bought).purchaseItems();
  given.push_back(static_cast<const KLProductProtocol&>(*newer).purchaseItems().front());
  // Three items go in, two older and one newer; the setter keeps the two it can unwrap as its own
  // type and drops the third.
  static_cast<KLProductProtocol&>(*older).setPurchaseItems(given);
  EXPECT_EQ(ids(*older), (Ids{"older 8", "older 9"}));
  ASSERT_EQ(older->purchaseItems().size(), 2u);
  EXPECT_EQ(older->purchaseItems()[0], bought->purchaseItems()[0]) << "the same shared item";
  // The answer follows the current items: `older` was decoded with one item and becomes a package
  // once it holds two.
  EXPECT_TRUE(older->isPackage());
  static_cast<KLProductProtocol&>(*bought).setPurchaseItems({});
  EXPECT_TRUE(bought->purchaseItems().empty());
  EXPECT_FALSE(bought->isPackage());

  // The call must leave the decoded item, and the content joined to it, in place; otherwise
  // contentItems() below would lose the film.
  static_cast<KLProductProtocol&>(*newer).setPurchaseItems(given);
  EXPECT_EQ(ids(*newer), Ids{"newer 10"});
  EXPECT_FALSE(newer->isPackage());
  EXPECT_EQ(newer->contentItems().size(), 1u);
}

// The newer road's terms and period of use, set after decoding, are what its
// price, purchase and period answers read; terms of the older road serve too.
TEST_F(NewerStoreRecordsTest, TermsAndPeriodOfUseSetOnAProduct) {
  auto product = filmProduct("g1", info, sd);
  // Without terms there is nothing to price, so there are no rows even though the product has a
  // playable medium.
  EXPECT_TRUE(product->purchaseVariantsWithActiveSubscriptionsIds({"s1"}).empty());
  EXPECT_FALSE(product->isPurchaseEnabled());
  EXPECT_FALSE(product->isConsumable());

  auto decoded = PurchaseInfo::initWithDictionary(json(R"({"subscriptionId":"s1","clientPurchaseEnabled":true,
      "offerVersion":"3","priceList":[{"id":"p1","price":{"value":2,"symbol":"EUR","type":"currency"}}]})"));
  // These terms leave out clientPurchaseEnabled, so the purchase answer below rests on the newer
  // terms alone.
  auto older = KOLPurchaseInfo::initWithDictionary(lumidor_test::anyFromJson(
      R"({"subscriptionId":"s2","offerVersion":"9","priceList":[{"id":"q1","price":{"value":5,"symbol":"EUR"}}]})"), nullptr);
  ASSERT_TRUE(older);
  product->setPurchaseInfoItems({decoded, older});
  // The comparison is by pointer: the getter returns the very objects that were set, in the same
  // order, whichever road they come from.
  EXPECT_EQ(product->purchaseInfoItems(), (KLList<KLPurchaseInfoProtocol>{decoded, older}));
  EXPECT_EQ(product->subscriptions(), (std::vector<std::string>{"s1", "s2"}));
  // The product as a whole answers with the version of its first terms, 3, although the second
  // carry 9.
  EXPECT_EQ(product->offerVersion(), "3");
  EXPECT_EQ(product->priceList().size(), 2u);
  EXPECT_TRUE(product->isPurchaseEnabled());
  EXPECT_EQ(product->priceDescription(), "EUR 2");
  const auto rows = product->purchaseVariantsWithActiveSubscriptionsIds({"s1"});
  // One medium times two price entries, one from each road, gives two rows.
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> seen;
  for (const auto& row : rows) {
    auto ids = std::dynamic_pointer_cast<ProductPurchasableItemViewModel>(row);
    ASSERT_TRUE(ids);
    // Joins price id, offer version and period into one string, so that a mix-up between the two
    // terms shows in a single comparison.
    seen.push_back(ids->priceItemId().value_or("") + " " + ids->offerVersion().value_or("") + " " + row->period().value_or(""));
  }
  // The row carries version 9 from its own terms, not the product's 3, and s2 is not among the
  // active ids.
  EXPECT_EQ(seen[1], "q1 9 Not in your subscription");
  // rfind with start 0 can match only at the beginning, so this is a prefix test. The period text
  // that follows is left open.
  EXPECT_EQ(seen[0].rfind("p1 3 ", 0), 0u) << seen[0];
  // Setting an empty list clears the terms; the answers are computed from the current list and
  // keep nothing of the old one.
  product->setPurchaseInfoItems({});
  EXPECT_TRUE(product->subscriptions().empty());
  EXPECT_FALSE(product->isPurchaseEnabled());

  const auto hour = 3600000;
  auto now = Period::initWithDictionary(json(R"({"from":)" + std::to_string(nowMs() - hour) + R"(,"to":)" +
                                             std::to_string(nowMs() + hour) + "}"));
  product->setConsumptionPeriod(now);
  EXPECT_EQ(product->consumptionPeriod(), now);
  // The available period is the consumption period itself, the same object, so replacing one
  // replaces the other.
  EXPECT_EQ(product->availablePeriod(), now);
  EXPECT_TRUE(product->isConsumable());
  EXPECT_FALSE(product->isAvailableForPreorder());
  // An open-ended period that starts in an hour: not usable yet, but open for preorder. No
  // purchase period is needed for that answer.
  product->setConsumptionPeriod(Period::initWithDictionary(json(R"({"from":)" + std::to_string(nowMs() + hour) + "}")));
  EXPECT_FALSE(product->isConsumable());
  EXPECT_TRUE(product->isAvailableForPreorder());
  // Null removes the period, and both answers that depend on it turn false.
  product->setConsumptionPeriod(nullptr);
  EXPECT_FALSE(product->availablePeriod());
  EXPECT_FALSE(product->isAvailableForPreorder());
}

TEST_F(NewerStoreRecordsTest, SubscriptionDecodingAndBestOffer) {
  // With both keys present, `subscriptionId` becomes the subscription's id and `id` the id of the
  // active entry. "Extra" with a capital is not a known type and falls back to basic.
  auto entry = record<Subscription>(R"({"id":"as1","subscriptionId":"s1","status":"canceled","type":"Extra"})");
  EXPECT_EQ(entry->id(), "s1");
  EXPECT_EQ(entry->activeSubscriptionId(), "as1");
  EXPECT_EQ(entry->status(), SubscriptionStatus::canceled);
  EXPECT_EQ(entry->type(), SubscriptionType::basic);
  EXPECT_FALSE(entry->isPrivate());  // decoded: public unless said
  EXPECT_TRUE(Subscription().isPrivate());
  EXPECT_EQ(entry->availableTo(), 0);
  // A numeric id is not converted to text, it is treated as absent; "Canceled" with a capital
  // falls back to the regular status.
  auto numbered = record<Subscription>(R"({"id":5,"status":"Canceled"})");
  EXPECT_FALSE(numbered->id());
  EXPECT_EQ(numbered->status(), SubscriptionStatus::regular);

  // The lowest price wins and a tie goes to the earlier entry: of 5, 3, 3 the first 3 is taken.
  // Fractions count, since 4.99 and 4.50 cut to 4 would tie and give "a". An entry without a price
  // is chosen only when no entry has one.
  struct Case {
    std::string prices;
    std::string best;
  } cases[] = {
      {R"([{"id":"a","price":{"value":5}},{"id":"b","price":{"value":3}},{"id":"c","price":{"value":3}}])", "b"},
      {R"([{"id":"a","price":{"value":4.99}},{"id":"b","price":{"value":4.50}}])", "b"},  // whole values
      {R"([{"id":"a"},{"id":"b","price":{"value":9}}])", "b"},  // a priceless entry never wins
      {R"([{"id":"a"}])", "a"},
  };
  for (const auto& c : cases) {
    // A subscription takes `purchaseInfo` as a single object, whereas a product takes an array of
    // them.
    auto s = record<Subscription>(R"({"id":"s","purchaseInfo":{"subscriptionId":"s","priceList":)" + c.prices + "}}");
    ASSERT_TRUE(s->bestOffer()) << c.prices;
    EXPECT_EQ(s->bestOffer()->id(), c.best) << c.prices;
  }
  EXPECT_FALSE(record<Subscription>(R"({"purchaseInfo":{}})")->bestOffer());
  auto offer = record<Subscription>(
      R"({"id":"s","purchaseInfo":{"subscriptionId":"s","offerVersion":"2","priceList":[{"price":{"value":1}},{"id":"x"},{"id":"y"}]}})");
  // A subscription has no media to multiply by, so there is one row per price entry. For the same
  // reason the row's audios are not an array.
  const auto rows = offer->purchaseVariants();
  ASSERT_EQ(rows.size(), 3u);
  auto row = std::dynamic_pointer_cast<ProductPurchasableItemViewModel>(rows.front());
  EXPECT_EQ(row->priceItemId(), "");
  // For a subscription, the purchase group is the subscription's own id.
  EXPECT_EQ(row->purchaseGroupId(), "s");
  EXPECT_FALSE(row->audios().isArray());
}

TEST_F(NewerStoreRecordsTest, MergeMarksTheFirstMatchAndKeepsTheList) {
  auto a = record<Subscription>(R"({"id":"1"})"), b = record<Subscription>(R"({"id":"2"})"),
       c = record<Subscription>(R"({"id":"3"})"), noId = record<Subscription>("{}");
  const SubscriptionsManager::Subscriptions all{a, b, c, noId};
  // The merge matches on "2", the subscription's id; "as-2" is the active entry's id and is
  // carried over to the matched record.
  auto change = record<Subscription>(R"({"id":"as-2","subscriptionId":"2","availabilityPeriod":{"to":9}})");
  auto stray = record<Subscription>(R"({"id":"as-x","subscriptionId":"x"})");
  auto nameless = record<Subscription>(R"({"status":"canceled"})");
  const auto& merged = SubscriptionsManager().update(all, {change, stray, nameless});
  // The merge marks the records in place and returns a reference to the list it was given. The
  // list must therefore outlive the result, and a temporary argument must not be read through it
  // afterwards.
  EXPECT_EQ(&merged, &all);
  EXPECT_FALSE(a->isActive());
  EXPECT_TRUE(b->isActive());
  EXPECT_EQ(b->activeSubscriptionId(), "as-2");
  EXPECT_EQ(b->availabilityPeriod(), change->availabilityPeriod());
  // Two absent ids are equal: the change naming nothing marks the first
  // subscription without an id; an absent id never matches a present one.
  EXPECT_TRUE(noId->isActive());
  EXPECT_EQ(noId->status(), nameless->status());
  EXPECT_FALSE(c->isActive());
  const SubscriptionsManager::Subscriptions named{record<Subscription>(R"({"id":"4"})")};
  SubscriptionsManager().update(named, {record<Subscription>(R"({"status":"active"})")});
  EXPECT_FALSE(named.front()->isActive());
}

// Ids are looked up, not scanned for, in the merge, the pairing and the
// linking; the order rules of the scans stay: the first record of an id is
// the one found, and of several purchased records of one id the last wins.
TEST_F(NewerStoreRecordsTest, LookupsFindTheFirstRecordOfAnId) {
  // Two products share id 7, and item 10 occurs in both; only the first product of an id is to be
  // found by the merge.
  auto first = record<Product>(R"({"id":"7","items":[{"id":"10"},{"id":"11"}]})");
  auto twin = record<Product>(R"({"id":"7","items":[{"id":"10"}]})");
  auto early = record<Product>(R"({"id":"7"})"), late = record<Product>(R"({"id":"7"})");
  early->setTag("early");
  late->setTag("late");
  // Both purchases have id 7, so they mark `first` in turn and the tag of the later one remains.
  // `twin` stays unmarked because the lookup stops at the first record.
  ProductsManager().update({first, twin}, {early, late});
  EXPECT_TRUE(first->isPurchased());
  EXPECT_EQ(first->tag(), "late");
  EXPECT_FALSE(twin->isPurchased());

  auto other = record<ContentInfo>(R"({"id":"5000","title":"Other"})");
  auto bare = record<ContentMedia>(R"({"id":"12"})");
  // Contents follow the order of the media, not of the infos: `hd` comes first, then `sd`. Both
  // get `info`, because `other` repeats id 5000 and comes second.
  auto contents = ProductsManager::makeContents({info, other}, {hd, bare, sd});
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->size(), 2u);  // the media without a content info pairs with nothing
  EXPECT_EQ((*contents)[0]->info, info);
  EXPECT_EQ((*contents)[0]->media, hd);
  EXPECT_EQ((*contents)[1]->info, info);

  // Shares media id 11 with the first content but names another info, so the result shows which of
  // the two was attached.
  auto hdAgain = Content::make(other, hd);
  auto withRepeat = *contents;
  withRepeat.push_back(hdAgain);
  // Items are joined to contents by media id, not by position: item 10 gets the `sd` content at
  // index 1, and item 11 the first of the two `hd` contents.
  ProductsApi::attachContent(first, withRepeat);
  ProductsApi::attachContent(twin, {hdAgain, (*contents)[1]});
  EXPECT_EQ(first->items->at(0)->content(), (*contents)[1]);
  EXPECT_EQ(first->items->at(1)->content(), (*contents)[0]);
  EXPECT_FALSE(first->contentInfoId());  // two items: the product names no content info
  EXPECT_EQ(twin->items->front()->content(), (*contents)[1]);
  // With a single item, the product takes over the content info id of the content attached to it.
  EXPECT_EQ(twin->contentInfoId(), "5000");
}

TEST_F(NewerStoreRecordsTest, ContentRecordsDecodeStrictly) {
  // The country is read from the key "contries", spelled just so. A numeric year is treated as
  // absent, and genres are split at the comma without trimming, which leaves the space in " b".
  auto details = record<ContentInfo>(R"({"id":"1","details":{"year":2001,"genres":"a, b","contries":"SI","imdbRating":7.5}})");
  EXPECT_FALSE(details->year());
  EXPECT_EQ(details->genreList(), (std::vector<std::string>{"a", " b"}));
  EXPECT_EQ(details->countries(), "SI");
  EXPECT_EQ(details->imdbRating().doubleValue(), 7.5);
  // Genres must be one string; an array is not accepted as a ready list.
  EXPECT_FALSE(record<ContentInfo>(R"({"details":{"genres":["a"]}})")->genreList());
  EXPECT_EQ(details->description(), "Info: id: 1 Title: not-set!");

  // One entry that isn't text rejects the whole subtitle list, unlike a price list, which only
  // skips its bad entries.
  auto mixed = record<ContentMedia>(R"({"subtitles":["en",1],"audios":["sl"],"mediaResources":[]})");
  EXPECT_FALSE(mixed->subtitleList());
  EXPECT_EQ(mixed->audioList(), (std::vector<std::string>{"sl"}));
  EXPECT_FALSE(mixed->hasMobileMediaResource());
  EXPECT_TRUE(mixed->promoResources().empty());
  // A promo with nothing but a "stb" resource leaves promoResources() empty while the promo itself
  // is still there, so the two must not be used as the same test.
  auto promo = record<ContentMedia>(R"({"promo":{"mediaResources":[{"profiles":"stb"}]}})");
  EXPECT_TRUE(promo->promoResources().empty());
  EXPECT_TRUE(promo->promoRes());

  // Media-resource option words.
  const std::tuple<const char*, int, int> bits[] = {{"hls, mp4", 5, 0}, {"", 1, 1}, {"mp4", 32, 0}};
  // The numbers are bit masks compared exactly. "hls, mp4" gives 5, which lacks the bit 32 that
  // "mp4" gives alone, so the combined text is not the sum of its words. An empty text still gives
  // 1.
  for (const auto& [text, stack, profiles] : bits) {
    EXPECT_EQ(MediaResourceResponseData::protocolStackOf(text), stack) << text;
    // A 0 in the third column means that the profiles aren't checked for that row, not that 0 is
    // expected.
    if (profiles) {
      EXPECT_EQ(MediaResourceResponseData::profilesOf(text), profiles);
    }
  }
  EXPECT_EQ(MediaResourceResponseData::profilesOf("stb,tablet"), 24);
  auto resource = record<MediaResourceResponseData>(R"({"src":"raw","protocolStack":"mp4","profiles":"tablet"})");
  // The answer is true although the stack word is "mp4"; callers can't take it as meaning the word
  // "hls".
  EXPECT_TRUE(resource->isHls());
  // One rule on both roads: the phone or the tablet profile suffices.
  EXPECT_TRUE(resource->isMobileMedia());
  EXPECT_FALSE(record<MediaResourceResponseData>(R"({"profiles":"stb,pc-web"})")->isMobileMedia());
  // The expiry lies a minute ahead in milliseconds, so src() hands out the signed value.
  resource->updateWithTokenizedData(platform::base::Dictionary{{"url", "signed"}, {"expiresAt", double(nowMs() + 60000)}});
  EXPECT_EQ(resource->src(), "signed");
  // A token already expired when it arrives makes src() fall back to the decoded value. The
  // original must therefore be kept beside the signed one and not overwritten.
  resource->updateWithTokenizedData(platform::base::Dictionary{{"url", "late"}, {"expiresAt", double(nowMs() - 1000)}});
  EXPECT_TRUE(resource->isExpired());
  EXPECT_EQ(resource->src(), "raw");

  // A content of the older layer made from a newer content info.
  auto content = KOLContent::initWithContentInfo(KLContentInfoPtr(info), {KLContentMediaPtr(sd)});
  EXPECT_EQ(content->title(), "Film");
  // The content keeps the same info object, so later changes to that info are seen through it.
  EXPECT_EQ(content->contentInfo(), info);
}

TEST_F(NewerStoreRecordsTest, ProductsManagerMergeAndBatches) {
  auto p1 = record<Product>(R"({"id":"1"})"), p2 = record<Product>(R"({"id":"2"})"), idless = record<Product>("{}");
  auto bought = record<Product>(R"({"id":"2"})");
  bought->setTag("t");
  bought->setPurchaseTimestamp(5.0);
  // A purchase without an id marks nothing here, not even the product without an id. The
  // subscriptions merge differs: there two absent ids count as equal.
  auto boughtIdless = record<Product>("{}");
  const ProductsManager::Products products{p1, p2, idless};
  EXPECT_EQ(&ProductsManager().update(products, {bought, boughtIdless}), &products);
  EXPECT_TRUE(p2->isPurchased());
  EXPECT_EQ(p2->tag(), "t");
  EXPECT_FALSE(p1->isPurchased());
  EXPECT_FALSE(idless->isPurchased());

  // Makes the ids "0" to "n-1"; just the sizes of the batches are compared.
  auto ids = [](std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::to_string(i));
    return out;
  };
  // The sizes fit a share per batch of count / batches + 1 in whole numbers. For 250 and 3 ids in
  // 3 batches that is 84 and 2, which leaves 84 and 1, then 82 and 0. The batches end with the
  // info ids, so two info ids give just two batches.
  struct Case {
    std::size_t infos, subscriptions;
    std::vector<std::pair<std::size_t, std::size_t>> batches;  // sizes of (info ids, subscription ids)
  } cases[] = {
      {1, 0, {{1, 0}}},
      {3, 0, {{3, 0}}},
      {101, 1, {{51, 1}, {50, 0}}},
      {101, 0, {{51, 0}, {50, 0}}},
      {250, 3, {{84, 2}, {84, 1}, {82, 0}}},
      {2, 300, {{1, 76}, {1, 76}}},
  };
  for (const auto& c : cases) {
    const auto batches = ProductsManager::contentInfoBatches(ids(c.infos), ids(c.subscriptions));
    std::vector<std::pair<std::size_t, std::size_t>> sizes;
    for (const auto& b : batches) sizes.emplace_back(b.infoIds.size(), b.subscriptionIds.size());
    EXPECT_EQ(sizes, c.batches) << c.infos << "+" << c.subscriptions;
  }

  // Names a content info that isn't in the list, so it pairs with nothing and the order of the
  // others is kept.
  auto other = record<ContentMedia>(R"({"id":"99","contentInfoId":"404"})");
  auto contents = ProductsManager::makeContents({info}, {sd, other, hd});
  ASSERT_TRUE(contents);
  ASSERT_EQ(contents->size(), 2u);
  EXPECT_EQ((*contents)[1]->media, hd);
  // With no infos the result is absent, not an empty list.
  EXPECT_FALSE(ProductsManager::makeContents({}, {sd}));
}

TEST_F(NewerStoreRecordsTest, ListOperationsOfTheProductsApi) {
  auto info2 = record<ContentInfo>(R"({"id":"6000"})");
  // p1 and p3 share content info 5000 and so belong to one film, while p2 has its own. p2 and p3
  // share the `hd` medium, which must not group them.
  auto p1 = filmProduct("g1", info, sd), p2 = filmProduct("g2", info2, hd), p3 = filmProduct("g3", info, hd);
  auto package = record<Product>(R"({"id":"pk","items":[{"id":"1"},{"id":"2"}]})");
  auto loose = record<Product>(R"({"id":"x","items":[{"id":"3"}]})");  // no content info id
  // p3 becomes a variant of p1, the first product of its film. The package moves behind the single
  // films although it came second, and `loose` is left out for want of a content info id.
  const auto grouped = ProductsApi::groupVariants({p1, package, p2, p3, loose});
  ASSERT_EQ(grouped.size(), 3u);
  EXPECT_EQ(grouped[0], p1);
  EXPECT_EQ(grouped[1], p2);
  EXPECT_EQ(grouped[2], package);
  ASSERT_EQ(p1->productVariants().size(), 1u);
  EXPECT_EQ(p1->productVariants()[0], p3);

  // p1's own id is g1; it matches g3 only through the variant that groupVariants() has just given
  // it, so this check depends on the grouping above.
  EXPECT_TRUE(ProductsApi::matchesPurchaseGroups(*p1, {"g3"}));
  EXPECT_FALSE(ProductsApi::matchesPurchaseGroups(*record<Product>("{}"), {"g3"}));
  const ProductsApi::Products visible{p1, p2};
  // No subscriptions leave an empty list, while absent products stay absent, so a caller can tell
  // "nothing visible" from "nothing loaded".
  EXPECT_EQ(ProductsApi::visibleInPurchaseGroupsOf({}, visible)->size(), 0u);
  EXPECT_FALSE(ProductsApi::visibleInPurchaseGroupsOf({}, std::nullopt));
  EXPECT_EQ(ProductsApi::visibleInPurchaseGroups(visible, {"g3"})->size(), 1u);

  auto stbOnly = record<ContentMedia>(R"({"id":"13","contentInfoId":"7000","mediaResources":[{"profiles":"stb"}]})");
  auto tv = filmProduct("g4", record<ContentInfo>(R"({"id":"7000"})"), stbOnly);
  // `tv` has only a "stb" resource and is dropped; p2 stays, which shows that a mobile profile is
  // enough here and HLS isn't required.
  EXPECT_EQ(ProductsApi::keepMobilePlayable({tv, p2}).size(), 1u);
  // A mobile variant keeps the product, even though its own medium is not mobile.
  tv->setVariantProducts(std::vector<ProductPtr>{p2});
  EXPECT_EQ(ProductsApi::keepMobilePlayable({tv}).size(), 1u);

  auto activeExtra = record<Subscription>(R"({"id":"e","type":"extra"})");
  activeExtra->setIsActive(true);
  auto privateOne = record<Subscription>(R"({"id":"p","isPrivate":true})");
  auto publicOne = record<Subscription>(R"({"id":"b"})");
  EXPECT_EQ(ProductsApi::availableSubscriptions({activeExtra, privateOne, publicOne}).size(), 2u);
  ProductsApi api(nullptr, std::nullopt, SubscriptionList{activeExtra});
  // The only active subscription is of the extra type, so there is no basic one to return.
  EXPECT_FALSE(api.activeBasicSubscription());
  // A medium without an id is left out of the list instead of adding an empty string.
  EXPECT_EQ(ProductsApi::contentMediaIds({Content::make(info, sd), Content::make(info, record<ContentMedia>("{}"))}),
            (std::vector<std::string>{"10"}));
}

// Stores, the products API and screens mark records others hold: marks and
// reads from several threads at once stay whole (run under ThreadSanitizer).
TEST_F(NewerStoreRecordsTest, SharedRecordsAreMarkedFromSeveralThreads) {
  auto main = filmProduct("g1", info, sd);
  auto variant = filmProduct("g2", info, hd);
  main->setVariantProducts(std::vector<ProductPtr>{variant});
  auto subscription = record<Subscription>(R"({"id":"s"})");
  auto change = record<Subscription>(R"({"id":"as","subscriptionId":"s"})");
  auto boughtMain = record<Product>(R"({"id":"g1"})");
  // The product that decoded these terms is gone after this statement; the returned list keeps
  // them for the threads.
  const auto terms = record<Product>(R"({"purchaseInfo":[{"subscriptionId":"s","priceList":[{"id":"p"}]}]})")->purchaseInfoItems();
  const auto period = Period::initWithDictionary(json(R"({"from":1,"to":2})"));
  // Start gate: every thread waits on it, so the loops overlap instead of the first thread
  // finishing before the last is created.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop goes on changing it. The rest is captured by
    // reference, which holds because the threads are joined before these locals are destroyed.
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) {
        // Threads 1 and 3 write, 0 and 2 read, so both writer against writer and writer against
        // reader are exercised.
        if (t % 2) {
          variant->setIsPurchased(i % 2 == 0);
          main->setIsFavourited(i % 3 == 0);
          // Swaps full and empty terms while other threads compute rows and prices from them; a
          // reader must see one list or the other, never one half replaced.
          main->setPurchaseInfoItems(i % 2 ? terms : KLList<KLPurchaseInfoProtocol>{});
          main->setConsumptionPeriod(i % 2 ? period : nullptr);
          SubscriptionsManager().update({subscription}, {change});
          ProductsManager().update({main, variant}, {boughtMain});
        } else {
          // The size can be asserted because the variant list itself is not changed during the
          // run. The other results depend on timing and are dropped; those calls only have to
          // complete without a race.
          EXPECT_EQ(main->variants().size(), 2u);
          (void)main->isFavouritedOrHasFavouriteVariant();
          (void)subscription->isActive();
          (void)main->purchaseVariantsWithActiveSubscriptionsIds({"s"});
          (void)main->priceDescription();
          (void)main->isConsumable();
          (void)main->debugDescription();
        }
      }
    });
  }
  go = true;
  // Joining comes before the final checks so that all marks are finished and visible to this
  // thread.
  for (auto& thread : threads) thread.join();
  // These two results don't depend on timing: each merge sets the mark and nothing in the loops
  // clears it. The variant's purchase mark is toggled by two threads, so it isn't checked.
  EXPECT_TRUE(subscription->isActive());
  EXPECT_TRUE(main->isPurchased());
}

}  // namespace
}  // namespace lumidor
