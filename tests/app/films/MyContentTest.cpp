// My Content's recording quota view: its text and bar over the limit, the
// free time and the direction; and the view against the simulated middleware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <thread>

#include "../shell/HomeScreenTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLCacheManager.h"
#include "core/KLEventManager.h"
#include "films/KLMyContentCategoryCollectionViewController.h"
#include "films/KLMyContentRecordingCollectionViewController.h"
#include "films/KLMyContentViewController.h"
#include "films/KLRecordingQuotaView.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLRecording.h"
#include "model/KLProductProtocol.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "shell/controls/KLCategoryMenuScrollView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "shell/controls/KLCategorySelectionDropdown.h"
#include "core/KLImageHelper.h"
#include "shell/controls/KLMyContentRecordingCollectionViewCell.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Fault.h"
#include "sim/RecordingCatalogue.h"
#include "sim/StoreCatalogue.h"
#include "TabBarReach.h"

namespace lumidor {
namespace {

TEST(RecordingQuotaText, OverLimitAndFree) {
  // One text for both directions: the label orders it for a right-to-left reader.
  struct Case {
    std::int64_t limit, free;
    const char* text;
    float used;
  } cases[] = {
      {36000, 5400, "1h 30m left of 10h", 0.85f},
      {36000, 0, "0m left of 10h", 1.0f},
      {36000, 3600, "1h left of 10h", 0.9f},
      {5400, 1800, "30m left of 1h 30m", 2.0f / 3},
      // A limit of 0 reads as such, and the bar stays empty.
      {0, 0, "0m left of 0h", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KLRecordingQuotaView::quotaText(c.limit, c.free, "left of"), c.text);
    EXPECT_NEAR(KLRecordingQuotaView::usedShare(c.limit, c.free), c.used, 1e-6);
  }
}

}  // namespace
}  // namespace lumidor

namespace lumidor {
namespace {

TEST(MyContentSeparators, RecordingAndFilmRules) {
  using List = KLMyContentRecordingCollectionViewController;
  struct Case {
    long index;
    std::size_t count;
    bool tablet, rtl, recording, film;
  } cases[] = {
      {0, 1, true, false, false, false},  // a single item draws none
      {0, 6, true, false, true, true},    {2, 6, true, false, false, true},
      {4, 6, true, false, true, false},   {3, 6, true, true, false, true},
      {0, 6, false, false, true, true},   {1, 6, false, false, false, true},
      {2, 6, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << "/" << c.count << (c.tablet ? " tablet" : " phone") << (c.rtl ? " rtl" : ""));
    EXPECT_EQ(List::recordingSeparator(c.index, c.count, c.tablet, c.rtl), c.recording);
    EXPECT_EQ(List::filmSeparator(c.index, c.count, c.tablet), c.film);
  }
}

class MyContentScreen : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    // The recordings are the middleware's, around the real now.
    clock()->set(platform::base::SystemClock().now());
  }
  std::shared_ptr<KLMyContentViewController> open() {
    auto screen = openScreen<KLMyContentViewController>();
    EXPECT_TRUE(waitFor([&] { return loaded(*screen); })) << explain("My Content did not load");
    return screen;
  }
  static bool loaded(const KLMyContentViewController& screen) {
    const auto& pages = screen.categoriesCollectionViewController()->contentData();
    return !screen.categories().empty() && pages.size() == screen.categories().size() &&
           screen.categoriesCollectionViewController()->currentPageIndex() >= 0;
  }
  static platform::base::Array page(const KLMyContentViewController& screen, const std::string& title) {
    for (const auto& [key, page] : screen.categoriesCollectionViewController()->contentData()) {
      const auto* category = page.find("category");
      if (category && category->stringValue() == title) return *page.find("data")->getArray();
    }
    return {};
  }
  // Taps the category's tab as a user sees it.
  bool tapCategory(const std::string& title) {
    // A tab may show its title in capitals.
    auto sameLetters = [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); };
    for (const auto& tab : driver().findAll([&](const platform::ui::View& v) {
           const auto text = platform::ui::UIDriver::textOf(v);
           return text && std::equal(text->begin(), text->end(), title.begin(), title.end(), sameLetters);
         })) {
      // The title is drawn by a label the tab's button holds: the button takes the tap.
      auto target = tab;
      while (target->superview() && !std::dynamic_pointer_cast<KLCategoryMenuButton>(target)) target = target->superview();
      if (!std::dynamic_pointer_cast<KLCategoryMenuButton>(target)) continue;
      if (!driver().tap(target)) continue;
      // The pages scroll to the tab's page in an animation of the screen's clock.
      driver().advanceBy(1);
      return true;
    }
    ADD_FAILURE() << explain("no tab " + title);
    return false;
  }
  std::vector<std::string> buttonTitles(const KLMyContentViewController& screen) {
    std::vector<std::string> titles;
    for (const auto& button : screen.menuButtons()) titles.push_back(*button->textLabel()->text());
    return titles;
  }
};

TEST_F(MyContentScreen, TheBarThePagesAndTheQuota) {
  usePhone();
  auto screen = open();
  EXPECT_EQ(screen->screenName(), "My Content");
  EXPECT_EQ(screen->categories(),
            (std::vector<std::string>{"Series", "Recent", "Recorded", "Scheduled", "Reminders", "Movies"}));
  EXPECT_EQ(screen->menuButtons().size(), 6u);
  EXPECT_EQ(screen->selectedCategoryIndex(), 1) << "the second category, not the series";
  EXPECT_TRUE(screen->menuButtons()[0]->isDropdown());

  // Marko's guide recordings: four ended, one running, one to come.
  const auto recorded = page(*screen, "Recorded");
  const auto scheduled = page(*screen, "Scheduled");
  EXPECT_EQ(recorded.size(), 4u);
  EXPECT_EQ(scheduled.size(), 2u) << "the running one ends after now";
  EXPECT_EQ(page(*screen, "Reminders").size(), 2u);
  EXPECT_EQ(page(*screen, "Series").size(), 3u) << "the three episodes of Reka";

  auto quota = screen->recordingQuotaView();
  ASSERT_TRUE(waitFor([&] { return !quota->quotaLabel()->isHidden(); })) << explain("no quota");
  EXPECT_FALSE(quota->isHidden());
  EXPECT_EQ(quota->quotaType(), 1u);
  // The middleware counts recording time in seconds: 20 hours, less Marko's six programmes.
  EXPECT_TRUE(quota->quotaLabel()->text()->ends_with(" left of 20h")) << *quota->quotaLabel()->text();
  EXPECT_NEAR(quota->quotaProgressView()->progress(), 0.0, 0.5) << "a few programmes of 20 hours";
  EXPECT_GT(quota->quotaProgressView()->progress(), 0.0);
  // The whole text shows, and the category bar ends where the quota begins.
  platform::dispatch::drainMain();
  EXPECT_EQ(quota->quotaLabel()->displayedLines(), (std::vector<std::string>{*quota->quotaLabel()->text()}));
  EXPECT_EQ(quota->frame().maxX(), screen->view()->bounds().size.width);
  const auto bar = driver().find([](const platform::ui::View& v) {
    return v.accessibilityIdentifier() == std::optional<std::string>("my content categories");
  });
  ASSERT_TRUE(bar);
  EXPECT_LE(bar->frame().maxX(), quota->frame().minX());
}

// Each tab change asks the quota afresh; only the answer to the latest
// question shows. A slow answer to the series tab's question, arriving after
// the recordings tab's own, does not replace it.
// On a notched phone the pages keep their whole-width offsets: the
// platform adds no safe-area inset to them.
TEST_F(MyContentScreen, OnANotchedPhoneThePagesTakeNoSafeAreaInset) {
  namespace ui = platform::ui;
  ui::Device::currentDevice().setUserInterfaceIdiom(ui::UserInterfaceIdiom::phone);
  ui::Screen::mainScreen().setBoundsSize({812, 375});
  ui::Screen::mainScreen().setNativeBoundsSize(ui::Size{1125, 2436});
  auto screen = open();
  auto pages = screen->categoriesCollectionViewController()->collectionView();
  EXPECT_EQ(pages->contentInsetAdjustmentBehavior(), ui::ScrollViewContentInsetAdjustmentBehavior::never);
  EXPECT_EQ(pages->adjustedContentInset().left, 0);
  EXPECT_EQ(pages->adjustedContentInset().right, 0);
}

TEST_F(MyContentScreen, ALateQuotaAnswerNeverReplacesANewerOne) {
  usePhone();
  auto screen = open();
  auto quota = screen->recordingQuotaView();
  ASSERT_TRUE(waitFor([&] { return !quota->quotaLabel()->isHidden(); })) << explain("no quota");
  auto catalogue = sim::recordingCatalogueOf(sim_);
  auto freeHours = [](long long hours) {
    const nlohmann::json part{{"free", hours * 3600}, {"limit", 10 * 3600}};
    return nlohmann::json{{"permanent", part}, {"temporary", part}, {"series", part}};
  };
  const auto asked = sim_.requestsTo("QUOTA_URL").size();
  // The series tab's question is answered as the middleware had it then, but late.
  catalogue->setQuota(1001, freeHours(1));
  auto gate = std::make_shared<sim::FaultGate>();
  sim_.addFault("GET", "QUOTA_URL", sim::Fault::heldAt(gate).afterCarryingOut());
  ASSERT_TRUE(tapCategory("Series"));
  ASSERT_TRUE(waitFor([&] { return sim_.requestsTo("QUOTA_URL").size() == asked + 1; })) << explain("not asked");
  // Back on a recordings tab the quota, changed meanwhile, is asked and shown.
  catalogue->setQuota(1001, freeHours(4));
  ASSERT_TRUE(tapCategory("Recorded"));
  ASSERT_TRUE(waitFor([&] { return quota->quotaLabel()->text() == std::optional<std::string>("4h left of 10h"); }))
      << explain("the newer quota") << quota->quotaLabel()->text().value_or("");
  // The late answer arrives.
  gate->open();
  ASSERT_TRUE(waitFor([&] { return quota->fetchesInFlight() == 0; })) << explain("the late answer never came");
  EXPECT_EQ(quota->quotaLabel()->text(), std::optional<std::string>("4h left of 10h"))
      << explain("the earlier answer replaced the newer one");
  EXPECT_NEAR(quota->quotaProgressView()->progress(), 0.6, 1e-6);
}

TEST_F(MyContentScreen, APushAboutRecordingsReloadsAndOtherResourcesDoNot) {
  usePhone();
  auto screen = open();
  // Every load asks the quota afresh (it is not cached).
  auto seriesRequests = [&] { return sim_.requestsTo("QUOTA_URL").size(); };
  ASSERT_TRUE(waitFor([&] { return seriesRequests() > 0; }));
  const auto before = seriesRequests();
  auto post = [](const char* resource) {
    auto value = platform::foundation::JSONSerialization::parse(
        std::string(R"({"type":"ResourceChanged","body":{"resource":")") + resource + R"("}})");
    ASSERT_TRUE(value);
    auto message = KLBSMessage::initWithDictionary(*value, nullptr);
    ASSERT_TRUE(message);
    platform::base::Dictionary data;
    data.set("eventData", platform::base::Any::object(message));
    // The push stream's own thread posts it.
    std::thread([data] { KLEventManager::postEvent(KLEventMessagingClientMessageReceived, data); }).join();
  };
  post("CHANNELS");
  platform::dispatch::drainMain();
  EXPECT_EQ(seriesRequests(), before);
  post("RECORDINGS");
  EXPECT_TRUE(waitFor([&] { return seriesRequests() == before + 1; })) << "one reload";
}

TEST_F(MyContentScreen, ATapOpensTheItemsOptionsAndTheDropdownShowsOneSeries) {
  usePhone();
  auto screen = open();
  // A recording: its options by content uid, type 3.
  const auto recorded = page(*screen, "Recorded");
  ASSERT_FALSE(recorded.empty());
  auto recording = recorded[0].getObject<KLRecording>();
  KLEventManager::postEvent(KLEventMyContentCellViewSelected,
                            platform::base::Dictionary{{"recordingId", platform::base::Any(*recording->id())}});
  ASSERT_TRUE(waitFor([&] { return !container->presented.empty(); }));
  EXPECT_EQ(container->lastPresented()->nib, "KLContentOptionsProgramViewController");

  // The series drop-down: a series shows only its episodes, under its title.
  auto dropdown = screen->categorySelectionDropdown();
  ASSERT_GE(dropdown->tableData().size(), 3u) << "All, Latest and Reka";
  screen->didSelectCategoryFromDropdown(dropdown->tableData()[2]);
  ASSERT_TRUE(waitFor([&] { return screen->menuButtons()[0]->textLabel()->text() == std::optional<std::string>("REKA") ||
                                   screen->menuButtons()[0]->textLabel()->text() == std::optional<std::string>("Reka"); }))
      << explain("the series title on the button");
  const auto& series = screen->categoriesCollectionViewController()->contentData().at(0);
  EXPECT_EQ(series.find("category")->stringValue(), "SERIES");
  EXPECT_EQ(series.find("data")->getArray()->size(), 3u);
}

TEST_F(MyContentScreen, EachSeriesOfTheDropdownHasItsOwnIdAndTheChoiceOutlivesAReload) {
  usePhone();
  auto screen = open();
  auto dropdown = screen->categorySelectionDropdown();
  ASSERT_GE(dropdown->tableData().size(), 3u) << "All, Latest and Reka";
  std::set<std::string> ids;
  for (const auto& entry : dropdown->tableData()) {
    const auto id = KLDropdownEntries::matchId(entry);
    ASSERT_TRUE(id);
    ids.insert(id->stringValue());
  }
  EXPECT_EQ(ids.size(), dropdown->tableData().size()) << "no two entries share an id";
  auto selectedRow = [&] { return dropdown->tableView()->indexPathForSelectedRow(); };
  ASSERT_TRUE(selectedRow());
  EXPECT_EQ(selectedRow()->row(), 0) << "all series at first";

  screen->didSelectCategoryFromDropdown(dropdown->tableData()[2]);
  ASSERT_TRUE(waitFor([&] { return screen->selectedSeriesId() == "s-reka"; }));
  // A reload (a change of recordings) keeps Reka chosen: its row, its episodes, its title.
  const auto loads = sim_.requestsTo("QUOTA_URL").size();
  KLEventManager::postEvent(KLEventFavouritesRefreshed, platform::base::Dictionary{});
  ASSERT_TRUE(waitFor([&] { return sim_.requestsTo("QUOTA_URL").size() > loads; })) << explain("no reload");
  ASSERT_TRUE(waitFor([&] { return selectedRow() && selectedRow()->row() == 2; })) << explain("the choice was lost");
  EXPECT_EQ(KLDropdownEntries::text(dropdown->tableData()[2]), std::optional<std::string>("Reka"));
  // The page's rows come with the reload's answer, after the quota's request.
  auto episodes = [&]() -> std::size_t {
    const auto& pages = screen->categoriesCollectionViewController()->contentData();
    if (pages.empty()) return 0;
    const auto data = pages.at(0).find("data");
    return data && data->getArray() ? data->getArray()->size() : 0;
  };
  EXPECT_TRUE(waitFor([&] { return episodes() == 3u; })) << explain("Reka's three episodes") << episodes();
}

TEST_F(MyContentScreen, ARecordingShowsItsChannelFromTheChannelList) {
  usePhone();
  auto screen = open();
  // The middleware's "Dnevnik" was recorded on the first channel of the list.
  const platform::base::Any first(sim::ChannelCatalogue::kFirstChannelId);
  ASSERT_TRUE(KLChannelManager::getChannelById(first, nullptr)) << "not in the channel list";
  ASSERT_TRUE(tapCategory("Recorded"));

  const auto placeholder = KLImageHelper::getImageForKey(
      *KLImageHelper::defaultImageKeyForType(KLImageHelper::kDefaultImageProgram));
  ASSERT_TRUE(placeholder);
  std::shared_ptr<KLMyContentRecordingCollectionViewCell> dnevnik;
  ASSERT_TRUE(waitFor([&] {
    for (const auto& label : driver().findAllByText("Dnevnik")) {
      for (auto v = label->superview(); v; v = v->superview()) {
        auto cell = std::dynamic_pointer_cast<KLMyContentRecordingCollectionViewCell>(v);
        if (cell && cell->recordingTitle == label) dnevnik = cell;
      }
    }
    return dnevnik && KLImageHelper::loadsInFlight() == 0;
  })) << explain("the recording shows no title");
  // Its logo is the channel's, not the grey placeholder of an unknown channel.
  const auto logo = dnevnik->channelImageView->image();
  ASSERT_TRUE(logo);
  EXPECT_NE(logo->data(), placeholder->data());
}

// The bar of tabs beside the quota: on a phone it scrolls, and each tab
// reads whole at one end or the other; on a tablet every tab fits it, also
// beside a quota text that widened its view and after the window changed
// its size.
TEST_F(MyContentScreen, EveryTabReadsWholeBesideTheQuota) {
  namespace ui = platform::ui;
  struct Case {
    const char* name;
    bool tablet, rtl, wideQuota;
    double resizedWidth;  // 0: not resized
  } cases[] = {
      {"phone-ltr", false, false, false, 0},       {"phone-rtl", false, true, false, 0},
      {"tablet-ltr", true, false, false, 0},       {"tablet-rtl", true, true, false, 0},
      {"phone-wide-quota", false, false, true, 0}, {"tablet-wide-quota-ltr", true, false, true, 0},
      {"tablet-wide-quota-rtl", true, true, true, 0}, {"tablet-narrowed", true, false, false, 900},
      {"tablet-narrowed-rtl", true, true, false, 900},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    use({c.name, c.tablet, c.rtl});
    const long long hours = c.wideQuota ? 99999 : 20;
    sim::recordingCatalogueOf(sim_)->setQuota(
        1001, {{"permanent", {{"free", (hours / 2) * 3600 + 59 * 60}, {"limit", hours * 3600 + 59 * 60}}}});
    auto screen = open();
    ASSERT_TRUE(waitFor([&] { return !screen->recordingQuotaView()->quotaLabel()->isHidden(); }));
    if (c.resizedWidth > 0) driver().resizeWindow({c.resizedWidth, 700});
    advance(1);
    const auto quota = screen->recordingQuotaView();
    EXPECT_FALSE(quota->quotaLabel()->textLayout().truncated) << quota->quotaLabel()->text().value_or("");
    auto bar = screen->categoriesScrollView();
    const ui::Rect barSeen = bar->convertRectToView(bar->bounds(), nullptr);
    const ui::Rect quotaSeen = quota->convertRectToView(quota->bounds(), nullptr);
    EXPECT_TRUE(barSeen.maxX() <= quotaSeen.minX() + 0.5 || quotaSeen.maxX() <= barSeen.minX() + 0.5)
        << "the bar lies beside the quota";
    if (c.tablet) {
      std::set<std::string> whole, cut;
      testing::noteTabs(*bar, quota, whole, cut);
      EXPECT_TRUE(cut.empty()) << explain("a tablet's tabs fit their bar");
      EXPECT_EQ(whole.size(), screen->categories().size());
    }
    keepPicture(std::string("my-content-tabs-") + c.name);
    const auto reach = testing::reachOfTabs(driver(), bar, quota);
    ASSERT_EQ(reach.tabs.size(), screen->categories().size());
    for (const auto& tab : reach.tabs) EXPECT_TRUE(reach.readsWhole(tab)) << tab << ": " << testing::describe(reach);
    keepPicture(std::string("my-content-tabs-") + c.name + "-scrolled");
    TearDown();
    SetUp();
  }
}

#ifdef LUMIDOR_TESTS_DRAW
TEST_F(MyContentScreen, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = open();
    waitFor([&] { return !screen->recordingQuotaView()->quotaLabel()->isHidden(); });
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    platform::dispatch::drainMain();
    // Texts read the right way round in both directions (the pages are
    // mirrored in right to left, and their contents mirrored back).
    const auto labels = driver().findAll([](const platform::ui::View& v) {
      return dynamic_cast<const platform::ui::Label*>(&v) != nullptr;
    });
    ASSERT_FALSE(driver().findAllByText("No content available").empty()) << explain("the opening page is empty");
    for (const auto& label : labels) {
      const auto leading = label->convertPointToView({0, 0}, nullptr);
      const auto trailing = label->convertPointToView({label->bounds().size.width, 0}, nullptr);
      EXPECT_LE(leading.x, trailing.x) << "mirrored: " << dynamic_cast<platform::ui::Label&>(*label).text().value_or("");
    }
    keepPicture(std::string("my-content-") + variant.name);

    // The recordings, each with its channel's logo.
    ASSERT_TRUE(tapCategory("Recorded"));
    ASSERT_TRUE(waitFor([&] { return !driver().findAllByText("Dnevnik").empty(); })) << explain("no recordings");
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    platform::dispatch::drainMain();
    keepPicture(std::string("my-content-recorded-") + variant.name);
  }
}
#endif

}  // namespace
}  // namespace lumidor

namespace lumidor {
namespace {

// The purchase groups of a page's films, as the screen lists them; a grouped
// film reads "shown(variant+variant)" with the variants bought, so a film
// bought under a variant's group is seen where it is listed.
std::vector<std::string> filmsOf(const platform::base::Array& films) {
  std::vector<std::string> ids;
  for (const auto& film : films) {
    auto product = film.getObject<KLProductProtocol>();
    if (!product) {
      ids.push_back("not a product");
      continue;
    }
    std::string id = product->purchaseGroupId().value_or("?");
    std::string bought;
    for (const auto& variant : product->productVariants()) {
      if (variant && variant->isPurchased()) bought += (bought.empty() ? "" : "+") + variant->purchaseGroupId().value_or("?");
    }
    ids.push_back(bought.empty() ? id : id + "(" + bought + ")");
  }
  return ids;
}

long pageType(const KLMyContentViewController& screen, const std::string& title) {
  for (const auto& [key, page] : screen.categoriesCollectionViewController()->contentData()) {
    const auto* category = page.find("category");
    if (category && category->stringValue() == title) return page.find("type")->intValue();
  }
  return -1;
}

// Marko's favourites (pg-film-5001, pg-film-5004) come first, then each
// bought film whose purchase group is not listed yet. pg-film-5002 sells the
// same film as pg-film-staff, so the film shows once, under pg-film-staff,
// with the bought variant. Purchases made after sign-in are seen: the
// purchased list is asked afresh each time the pages are built.
TEST_F(MyContentScreen, TheFilmsPageListsFavouritesThenPurchasesEachOnce) {
  struct Case {
    const char* name;
    std::vector<std::string> bought;
    const char* fault;  // a request that fails every time
    std::vector<std::string> films;
  } cases[] = {
      {"favourites only", {}, nullptr, {"pg-film-5001", "pg-film-5004"}},
      {"a favourite bought is listed once", {"pg-film-5004"}, nullptr, {"pg-film-5001", "pg-film-5004"}},
      {"purchases follow the favourites",
       {"pg-film-5004", "pg-film-5002", "pg-film-5030"},
       nullptr,
       {"pg-film-5001", "pg-film-5004", "pg-film-staff(pg-film-5002)", "pg-film-5030"}},
      // The favourites are read together with the purchased list: without it
      // neither comes, and the page stays empty rather than half right.
      {"no purchased list", {"pg-film-5030"}, "PURCHASED_PRODUCTS_URL", {}},
      {"no favourites leave the page empty", {"pg-film-5030"}, "USER_FAVORITE_PRODUCTS_URL", {}},
  };
  usePhone();
  auto& store = sim::storeCatalogue(sim_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& id : c.bought) store.purchase(1001, id, 1700000000000);
    if (c.fault) sim_.addFault("GET", c.fault, sim::Fault::withStatus(500).everyTime());
    auto screen = open();
    EXPECT_EQ(filmsOf(page(*screen, "Movies")), c.films);
    if (!c.films.empty()) {
      EXPECT_EQ(pageType(*screen, "Movies"), 2);
    }
    sim_.clearFaults();
  }
}

// The recent page: the first twenty visible products (one page of the
// store, grouped) whose media hold an automatic bookmark, in the store's
// order, each once. Manual bookmarks and films past that page are not
// recent. Media 10000 is pg-film-5000-sd's, 10010 pg-film-5001's, 10020
// pg-film-staff's, 10040 pg-film-5004's, 10160 pg-film-5016's; 10250
// (pg-film-5025) lies past the first page.
TEST_F(MyContentScreen, TheRecentPageListsTheFirstPagesFilmsWithAnAutomaticBookmark) {
  struct Mark {
    const char* media;
    const char* type;
  };
  struct Case {
    const char* name;
    std::vector<Mark> marks;
    std::vector<std::string> films;
  } cases[] = {
      {"the seeded bookmarks name no film media", {}, {}},
      {"one automatic bookmark", {{"10040", "AUTO"}}, {"pg-film-5004"}},
      {"a manual bookmark is not a watch", {{"10040", "MANUAL"}}, {}},
      {"past the first page", {{"10250", "AUTO"}}, {}},
      {"the store's order, each film once",
       {{"10160", "AUTO"}, {"10010", "AUTO"}, {"10000", "AUTO"}, {"10000", "AUTO"}, {"10020", "MANUAL"}},
       {"pg-film-5000-sd", "pg-film-5001", "pg-film-5016"}},
  };
  usePhone();
  auto recordings = sim::recordingCatalogueOf(sim_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.marks.empty()) {
      auto marks = nlohmann::json::array();
      long long offset = 60;
      for (const auto& mark : c.marks) {
        marks.push_back({{"type", mark.type}, {"contentUid", mark.media}, {"offset", offset}});
        offset += 60;
      }
      recordings->setBookmarks(1001, marks);
      // Set behind the app's back: its kept copy would hide them.
      KLCacheManager::sharedInstance().clearMemoryCache();
    }
    auto screen = open();
    EXPECT_EQ(filmsOf(page(*screen, "Recent")), c.films);
    EXPECT_EQ(pageType(*screen, "Recent"), 4);
  }
}

}  // namespace
}  // namespace lumidor
