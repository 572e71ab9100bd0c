// The view models of the content details screens: prices and billing
// intervals, products, contents and films, and what they share.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLThemeManager.h"
#include "details/ContentViewModel.h"
#include "model/PriceItemViewModel.h"
#include "store/ProductViewModel.h"
#include "details/VodViewModel.h"
#include "middleware/records/KOLContent.h"
#include "pipeline/Content.h"
#include "pipeline/ContentInfo.h"
#include "pipeline/ContentMedia.h"
#include "pipeline/PriceList.h"
#include "pipeline/Product.h"
#include "platform/base/Clock.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "../core/ConsoleCapture.h"
#include "details/ContentDetailsViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;

// For literals known to be valid JSON: the parse result is dereferenced without a check.
JSON vmJson(const std::string& text) { return *JSON::parse(text); }

// Makes a record the way tests need it, from a JSON literal. R must be default constructible and
// have a parse() that takes JSON.
template <class R>
std::shared_ptr<R> vmRecord(const std::string& text) {
  auto r = std::make_shared<R>();
  r->parse(vmJson(text));
  return r;
}

// Holds the clock at one moment, so that tests about "now" give the same result on every run, and
// puts the shared clock and device back after each test.
class DetailsViewModels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock stands at 1.7e9 seconds since 1970; the preorder test computes its own "now" from
    // the same number.
    clock_ = std::make_shared<platform::base::ManualClock>(platform::base::Date::fromTimeIntervalSince1970(1.7e9));
    platform::base::Clock::setCurrent(clock_);
  }
  void TearDown() override {
    platform::base::Clock::setCurrent(nullptr);
    // The layout direction lives on the shared device, so a right-to-left test would otherwise
    // leak into the next one.
    ui::Device::currentDevice().reset();
  }
  // Changes the direction for the whole process until TearDown. Call it before asking a model for
  // a text that depends on the direction.
  static void rightToLeft(bool rtl) {
    ui::Device::currentDevice().setUserInterfaceLayoutDirection(rtl ? ui::UserInterfaceLayoutDirection::rightToLeft
                                                                    : ui::UserInterfaceLayoutDirection::leftToRight);
  }
  std::shared_ptr<platform::base::ManualClock> clock_;
};

// ---- Price items ----

TEST_F(DetailsViewModels, BillingIntervalsReadInTheEntrysOwnUnit) {
  // Periodic entries read "per" and the unit, with the number added when it is above 1 and the
  // unit left singular: 3 gives "per 3 month". One-time entries give the number first and a plural
  // from 2 up: 1 gives "1 hour", 48 gives "48 hours". A one-time value of 0 gives no text, and an
  // entry without a billing type keeps its number and a space but no unit.
  struct Case {
    const char* entry;
    const char* interval;
  } cases[] = {
      {R"({"billingType":"periodic","rentalPeriodUnit":"month","rentalPeriodValue":1})", "per month"},
      {R"({"billingType":"periodic","rentalPeriodUnit":"month","rentalPeriodValue":3})", "per 3 month"},
      {R"({"billingType":"periodic","rentalPeriodUnit":"day"})", "per day"},
      {R"({"billingType":"oneTime","rentalPeriodUnit":"hour","rentalPeriodValue":48})", "48 hours"},
      {R"({"billingType":"one-time","rentalPeriodUnit":"hour","rentalPeriodValue":48})", "48 hours"},
      {R"({"billingType":"oneTime","rentalPeriodUnit":"hour","rentalPeriodValue":1})", "1 hour"},
      {R"({"billingType":"oneTime","rentalPeriodUnit":"day","rentalPeriodValue":2})", "2 days"},
      {R"({"billingType":"oneTime","rentalPeriodUnit":"month","rentalPeriodValue":1})", "1 month"},
      {R"({"billingType":"oneTime","rentalPeriodUnit":"month","rentalPeriodValue":6})", "6 months"},
      {R"({"billingType":"oneTime","rentalPeriodUnit":"month","rentalPeriodValue":0})", ""},
      {R"({"rentalPeriodUnit":"day","rentalPeriodValue":5})", "5 "},
  };
  for (const auto& c : cases) {
    auto entry = PriceItem::initWithDictionary(vmJson(c.entry));
    EXPECT_EQ(PriceItemViewModel(entry).billingInterval(), c.interval) << c.entry;
  }
  // A model without an entry gives an empty text, so callers need no check of their own.
  EXPECT_EQ(PriceItemViewModel(nullptr).billingInterval(), "");
}

TEST_F(DetailsViewModels, PriceTextsOfEntries) {
  EXPECT_EQ(PriceItemViewModel(PriceItem::initWithDictionary(vmJson(R"({"price":{"value":4.5,"symbol":"EUR"}})"))).price(),
            "4.5 EUR");
  // A price without a symbol keeps the separating space, so the expected text ends in one.
  EXPECT_EQ(PriceItemViewModel(PriceItem::initWithDictionary(vmJson(R"({"price":{"value":5}})"))).price(), "5 ");
  EXPECT_EQ(PriceItemViewModel(PriceItem::initWithDictionary(vmJson(R"({"id":"p"})"))).price(), "");
}

// ---- Products ----

TEST_F(DetailsViewModels, ProductPricesAndVariants) {
  // The product's price puts the symbol before the amount, "EUR 4.99", while a price item's text
  // above puts it after, "4.5 EUR". An empty purchase list gives an empty price.
  struct Case {
    const char* product;
    const char* price;
  } cases[] = {
      {R"({"purchaseInfo":[{"priceList":[{"price":{"value":4.99,"symbol":"EUR","type":"currency"}}]}]})", "EUR 4.99"},
      {R"({"purchaseInfo":[]})", ""},
  };
  for (const auto& c : cases) {
    auto model = ProductViewModel::initWithProduct(vmRecord<Product>(c.product));
    EXPECT_EQ(model->price(), c.price) << c.product;
  }
  // Without a product no model is made at all, so callers must be ready for null.
  EXPECT_FALSE(ProductViewModel::initWithProduct(nullptr));
  auto plain = ProductViewModel::initWithProduct(vmRecord<Product>(R"({"title":"Film"})"));
  EXPECT_EQ(plain->title(), "Film");
  EXPECT_EQ(plain->image(), "");
  EXPECT_FALSE(plain->hasVariants());
  EXPECT_TRUE(plain->variants().empty());
  // The expected value comes from a second record parsed from the same JSON, with a missing info
  // read as an empty text.
  EXPECT_EQ(plain->productInfo(), vmRecord<Product>(R"({"title":"Film"})")->productInfo().value_or(""));
}

TEST_F(DetailsViewModels, PreorderStartsStrictlyAfterNow) {
  // Consumption periods are in milliseconds while the clock was set in seconds: 1.7e9 s becomes
  // 1,700,000,000,000 ms.
  const auto nowMs = static_cast<long long>(1.7e9) * 1000;
  // Makes a product whose period starts at the given millisecond and ends 86,400,000 ms, one day,
  // later.
  auto at = [](long long from) {
    return ProductViewModel::initWithProduct(vmRecord<Product>(R"({"consumptionPeriod":{"from":)" + std::to_string(from) +
                                                             R"(,"to":)" + std::to_string(from + 86400000) + "}}"));
  };
  // The boundary: a period that starts exactly now has already begun, so it is no preorder. One
  // second later it is.
  EXPECT_FALSE(at(nowMs)->isAvailableForPreorder());
  EXPECT_TRUE(at(nowMs + 1000)->isAvailableForPreorder());
  // Without a consumption period there is no start to wait for: no preorder, and an empty
  // "available from" text.
  EXPECT_FALSE(ProductViewModel::initWithProduct(vmRecord<Product>("{}"))->isAvailableForPreorder());
  EXPECT_NE(at(nowMs + 1000)->availableFrom().find("Available from "), std::string::npos);
  EXPECT_EQ(ProductViewModel::initWithProduct(vmRecord<Product>("{}"))->availableFrom(), "");
}

TEST_F(DetailsViewModels, PriceRangeOverVariantsAndTheProduct) {
  // Wraps a comma-separated run of entries into one product with a single price list. It serves
  // for the product and for its variants alike.
  auto priced = [](const std::string& prices) {
    return vmRecord<Product>(R"({"purchaseInfo":[{"priceList":[)" + prices + "]}]}");
  };
  auto entry = [](const std::string& value) {
    return R"({"price":{"value":)" + value + R"(,"symbol":"EUR","type":"currency"}})";
  };
  struct Case {
    // Each string is the price list of one variant, so "2" and "7.5" joined by a comma are two
    // prices of the same variant.
    std::vector<std::string> variants;
    std::string own;
    // The lowest and highest price over the variants and the product's own list. With 2 and 7.5 in
    // the variant and 4.99 on the product, the range is "2 EUR - 7.5 EUR". A lone price stands at
    // both ends, and no price at all gives an empty text.
    std::string range;
  } cases[] = {
      {{}, entry("4.99"), "4.99 EUR - 4.99 EUR"},
      {{entry("2") + "," + entry("7.5")}, entry("4.99"), "2 EUR - 7.5 EUR"},
      // An entry without a price is no price of 0.
      {{R"({"id":"no price"})"}, entry("3") + "," + entry("9"), "3 EUR - 9 EUR"},
      {{R"({"id":"no price"})"}, R"({"id":"none"})", ""},
      // A price in points is no price in euros: it stays out of a euro range.
      {{entry("1.49") + R"(,{"price":{"value":150,"symbol":"points","type":"points"}})"}, entry("2.99"),
       "1.49 EUR - 2.99 EUR"},
  };
  for (const auto& c : cases) {
    auto product = priced(c.own);
    KLList<KLProductProtocol> variants;
    for (const auto& prices : c.variants) variants.push_back(priced(prices));
    // The variants are attached before the model is made, which then reads them through the
    // product.
    product->setProductVariants(variants);
    EXPECT_EQ(ProductViewModel::initWithProduct(product)->priceRangeForActiveSubscriptions({}), c.range) << c.own;
  }
  // A variant without terms adds nothing.
  auto product = priced(entry("1"));
  // This variant has no purchase information whatever, unlike the cases above, whose entries
  // merely lack a price. The range comes from the product's 1 EUR alone.
  product->setProductVariants({vmRecord<Product>("{}")});
  EXPECT_EQ(ProductViewModel::initWithProduct(product)->priceRangeForActiveSubscriptions({}), "1 EUR - 1 EUR");
}

TEST_F(DetailsViewModels, ProductSharesItsFirstContentWithASubjectExceptOnSocialPosts) {
  // The share address starts with this server address, so it is set before any address is read.
  KLConfigurationManager::sharedInstance().updateServerConfig("http://mw.example", "");
  auto info = vmRecord<ContentInfo>(R"({"id":"5000","title":"Film"})");
  auto media = vmRecord<ContentMedia>(R"({"id":"10","contentInfoId":"5000","quality":"sd"})");
  auto product = vmRecord<Product>(R"({"title":"Film","items":[{"id":"10","type":"on-demand"}]})");
  // The address needs the content attached to the item. It ends in the content info's id, 5000,
  // and not in the media's id, 10.
  product->items->front()->setContent(Content::make(info, media));
  auto model = ProductViewModel::initWithProduct(product);
  EXPECT_EQ(model->shareUrl(), "http://mw.example/content/content-info/movies/5000");
  for (const auto& [type, subject] : std::vector<std::pair<std::string, bool>>{
           {ui::ActivityTypePostToFacebook, false}, {ui::ActivityTypePostToTwitter, false}, {ui::ActivityTypeMail, true}}) {
    auto sheet = ui::ActivityViewController::initWithActivityItems({model});
    // Each activity gets the address as its one item. The sheet is asked for the items before its
    // subject is read, because the subject depends on the activity.
    EXPECT_EQ(sheet->itemsForActivityType(type), std::vector<platform::base::Any>{platform::base::Any(model->shareUrl())});
    EXPECT_EQ(sheet->valueForKey("subject").isNull(), !subject) << type;
    if (subject) {
      EXPECT_NE(sheet->valueForKey("subject").stringValue().find("Film"), std::string::npos);
    }
  }
  // A product without items has no content to link to, so its address is empty.
  EXPECT_EQ(ProductViewModel::initWithProduct(vmRecord<Product>("{}"))->shareUrl(), "");
}

// The description's label is its own line above the text in both
// directions (after the text it ran on at the end of the last line).
TEST_F(DetailsViewModels, ProductDescriptionLabelStandsAboveItsTextInBothDirections) {
  auto info = vmRecord<ContentInfo>(R"({"id":"5000","title":"Film","details":{"description":"A story"}})");
  auto media = vmRecord<ContentMedia>(R"({"id":"10","contentInfoId":"5000","quality":"sd"})");
  auto product = vmRecord<Product>(R"({"title":"Film","items":[{"id":"10","type":"on-demand"}]})");
  product->items->front()->setContent(Content::make(info, media));
  // One expected text serves both directions: a label placed after its text in right-to-left would
  // fail the second round.
  for (const bool rtl : {false, true}) {
    rightToLeft(rtl);
    EXPECT_EQ(ProductViewModel::initWithProduct(product)->descriptionBlock().string(), "Description\nA story")
        << (rtl ? "RTL" : "LTR");
  }
}

// ---- Contents and films ----

std::shared_ptr<KOLContent> vmFilm(const std::string& details) {
  // The details are spliced in as raw JSON, so pass an object, "{}" when there is nothing to tell.
  auto info = vmRecord<ContentInfo>(R"({"id":"5000","title":"Film","details":)" + details + "}");
  return KOLContent::initWithContentInfo(KLContentInfoPtr(info), {});
}

TEST_F(DetailsViewModels, DetailedDescriptionBlocksAndTheirFontsInBothDirections) {
  auto& theme = KLThemeManager::sharedInstance();
  for (const bool rtl : {false, true}) {
    rightToLeft(rtl);
    auto model = ContentViewModel::initWithContent(vmFilm(R"({"description":"A story","director":"Ana"})"));
    const auto text = model->detailedDescription();
    // In right-to-left the label follows its value with the colon in front, "Ana :Director", but
    // the description keeps its heading line on top. The film names no cast, and the missing value
    // shows as "/".
    const std::string expected = rtl ? "Description\nA story\n\nAna :Director\n\n/ :Cast\n\n"
                                     : "Description\nA story\n\nDirector: Ana\n\nCast: /\n\n";
    EXPECT_EQ(text.string(), expected) << (rtl ? "RTL" : "LTR");
    EXPECT_EQ(text.attributesAtIndex(0).font->pointSize(), theme.fontWithFontSize(2, 4)->pointSize());
    // The heading and its line feed take 12 characters, so the story starts at index 12, where the
    // font must change from the heading's to the body's.
    const auto story = text.string().find("A story");
    EXPECT_EQ(text.attributesAtIndex(story).font->pointSize(), theme.fontWithFontSize(1, 0)->pointSize());
    // The last character is a line feed: it carries the text colour but no font.
    EXPECT_EQ(text.attributesAtIndex(text.length() - 1).foregroundColor, theme.colorText());
    EXPECT_FALSE(text.attributesAtIndex(text.length() - 1).font) << "the line feeds carry no font";
  }
}

TEST_F(DetailsViewModels, FilmShareItem) {
  KLConfigurationManager::sharedInstance().updateServerConfig("http://mw.example", "");
  auto model = VodViewModel::initWithContent(vmFilm("{}"));
  EXPECT_EQ(model->shareUrl(), "http://mw.example/content/content-info/movies/5000");
  auto sheet = ui::ActivityViewController::initWithActivityItems({model});
  // Before an activity is chosen, the sheet gets an empty string as placeholder for the one item.
  EXPECT_EQ(sheet->placeholderItems(), std::vector<platform::base::Any>{platform::base::Any(std::string())});
  // The returned items are not needed here; the call tells the sheet that mail is the activity
  // whose subject is read next.
  sheet->itemsForActivityType(ui::ActivityTypeMail);
  EXPECT_NE(sheet->valueForKey("subject").stringValue().find("Film"), std::string::npos);
  // A film without a title gives an empty share title.
  auto untitled = KOLContent::initWithContentInfo(KLContentInfoPtr(vmRecord<ContentInfo>(R"({"id":"7"})")), {});
  EXPECT_EQ(VodViewModel::initWithContent(untitled)->shareTitle(), "");
}

// ---- The compact content details screen: its presenter's three texts fill the
// labels when the view loads, once; without a presenter it says so and
// leaves the texts its layout gave.
class FixedPresenter : public ContentPresentingProtocol {
 public:
  // These three texts differ from the layout's texts in LaidOut, so each label shows which side
  // filled it.
  std::string title() const override { return "The Golden Witness"; }
  std::string subtitle() const override { return "Drama · 98 min"; }
  std::string descriptionText() const override { return "A witness who saw too much."; }
};

// The screen with its labels connected by hand, as a layout would do it. Each label starts with a
// text of its own, so a label the screen leaves alone can be told from one it cleared.
struct LaidOut {
  std::shared_ptr<ContentDetailsViewController> screen = std::make_shared<ContentDetailsViewController>();
  std::shared_ptr<ui::Label> title = std::make_shared<ui::Label>();
  std::shared_ptr<ui::Label> subtitle = std::make_shared<ui::Label>();
  std::shared_ptr<ui::TextView> description = std::make_shared<ui::TextView>();
  LaidOut() {
    title->setText("layout title");
    subtitle->setText("layout subtitle");
    description->setText("layout description");
    screen->titleLabel = title;
    screen->subtitleLabel = subtitle;
    screen->descriptionTextView = description;
  }
};

TEST(ContentDetailsScreen, ThePresenterFillsTheTextsOnceAndNoneIsSaid) {
  // Must match the console message word for word, since the test counts its occurrences.
  const std::string missing = "No content presenter available. Please set content presenter first.";
  struct Case {
    bool presenter;
    const char* title;
    const char* subtitle;
    const char* description;
  };
  for (const Case& c : {Case{true, "The Golden Witness", "Drama · 98 min", "A witness who saw too much."},
                        Case{false, "layout title", "layout subtitle", "layout description"}}) {
    SCOPED_TRACE(c.presenter ? "with a presenter" : "without one");
    // Made anew for each case, before the screen, so the count covers this case's messages.
    testing::ConsoleCapture console;
    LaidOut made;
    // The presenter has to be in place before view() is first called, because the texts are filled
    // while loading.
    if (c.presenter) made.screen->contentPresenter = std::make_shared<FixedPresenter>();
    made.screen->view();  // loads it
    EXPECT_EQ(made.title->text().value_or(""), c.title);
    EXPECT_EQ(made.subtitle->text().value_or(""), c.subtitle);
    EXPECT_EQ(made.description->text(), c.description);
    // Once without a presenter and not at all with one.
    EXPECT_EQ(console.count(missing), c.presenter ? 0u : 1u);
    // A presenter given after loading changes nothing.
    if (!c.presenter) {
      made.screen->contentPresenter = std::make_shared<FixedPresenter>();
      // The view is already loaded, so this call neither fills the labels nor logs again: the
      // count stays at 1.
      made.screen->view();
      EXPECT_EQ(made.title->text().value_or(""), "layout title");
      EXPECT_EQ(console.count(missing), 1u);
    }
  }
}

}  // namespace
}  // namespace lumidor
