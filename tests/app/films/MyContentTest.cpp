// My Content's recording quota view: its text and bar over the limit, the
// free time and the direction; and the view against the simulated middleware.
#include <gtest/gtest.h>

#include <thread>

#include "../shell/HomeScreenTestSupport.h"
#include "core/KLEventManager.h"
#include "films/KLMyContentCategoryCollectionViewController.h"
#include "films/KLMyContentRecordingCollectionViewController.h"
#include "films/KLMyContentViewController.h"
#include "films/KLRecordingQuotaView.h"
#include "middleware/KLBSMessage.h"
#include "middleware/KLRecording.h"
#include "platform/base/Clock.h"
#include "platform/foundation/JSON.h"
#include "platform/ui/Label.h"
#include "shell/KLCategoryMenuScrollView.h"
#include "shell/KLImageHelper.h"

namespace lumidor {
namespace {

TEST(RecordingQuotaText, OverLimitFreeAndDirection) {
  struct Case {
    std::int64_t limit, free;
    const char* ltr;
    const char* rtl;
    float used;
  } cases[] = {
      {36000, 5400, "1h 30m left of 10h", "h10 left of m30 h1", 0.85f},
      {36000, 0, "0m left of 10h", "h10 left of h0", 1.0f},
      {36000, 3600, "1h left of 10h", "h10 left of h1", 0.9f},
      {5400, 1800, "30m left of 1h 30m", "m30 h1 left of m30", 2.0f / 3},
      // A limit of 0 reads as such both ways, and the bar stays empty.
      {0, 0, "0m left of 0h", "h0 left of h0", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ltr);
    EXPECT_EQ(KLRecordingQuotaView::quotaText(c.limit, c.free, false, "left of"), c.ltr);
    EXPECT_EQ(KLRecordingQuotaView::quotaText(c.limit, c.free, true, "left of"), c.rtl);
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
  EXPECT_EQ(page(*screen, "Series").size(), 2u) << "the two episodes of Reka";

  auto quota = screen->recordingQuotaView();
  ASSERT_TRUE(waitFor([&] { return !quota->quotaLabel()->isHidden(); })) << explain("no quota");
  EXPECT_FALSE(quota->isHidden());
  EXPECT_EQ(quota->quotaType(), 1u);
  EXPECT_NE(quota->quotaLabel()->text()->find("left of"), std::string::npos);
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
  EXPECT_EQ(series.find("data")->getArray()->size(), 2u);
}

#ifdef LUMIDOR_TESTS_DRAW
TEST_F(MyContentScreen, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    auto screen = open();
    waitFor([&] { return !screen->recordingQuotaView()->quotaLabel()->isHidden(); });
    EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 20));
    platform::dispatch::drainMain();
    keepPicture(std::string("my-content-") + variant.name);
  }
}
#endif

}  // namespace
}  // namespace lumidor
