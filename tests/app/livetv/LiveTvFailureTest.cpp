// Live TV's screens when what they show cannot be had or read. The guide: a
// middleware that drips past the time-out, an answer that is no guide,
// titles that are no text; the person is told, in either perspective, and
// Retry asks again; nothing asks by itself. A day fetched that the full disk
// cannot take is said by both guides. The channels: a channel list that
// redirects to itself is said as a failure with a Retry, nothing spinning.
#include <gtest/gtest.h>

#include <algorithm>

#include "../shell/HomeScreenTestSupport.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/SQLiteStore.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "livetv/KLEpgTimelineView.h"
#include "livetv/KLEpgViewController.h"
#include "livetv/ChannelProgramsTableViewCell.h"
#include "livetv/ChannelsCollectionViewController.h"
#include "livetv/KLChannelsViewController.h"
#include "livetv/KLHorizontalEpgContainerViewController.h"
#include "livetv/KLHorizontalEpgProgramsCollectionViewController.h"
#include "livetv/KLVerticalEpgChannelsCollectionViewController.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/foundation/Calendar.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "shell/controls/KLLoadFailureView.h"
#include "sim/ChannelCatalogue.h"
#include "sim/Fault.h"

namespace lumidor {
namespace guide_failure_test {

using platform::base::Any;
using platform::base::Dictionary;
using platform::components::ProgressOverlay;

struct SmallLineUp {
  SmallLineUp() { sim::ChannelCatalogue::setSharedChannelCount(60); }
};

class GuideFailure : private SmallLineUp, public testing::HomeScreenTest {
 protected:
  void TearDown() override {
    setTimeout(120);
    testing::HomeScreenTest::TearDown();
  }
  static void setTimeout(int seconds) {
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"local.REQUEST_TIMEOUT", seconds}},
                                                                      true);
  }
  std::shared_ptr<KLEpgViewController> open(int orientation) {
    KLThemeManager::sharedInstance().parseAndUpdateConfigData(Dictionary{{"epg-orientation", Any(orientation)}}, false);
    return openScreen<KLEpgViewController>();
  }
  static std::size_t programmesShown(const KLEpgViewController& screen) {
    std::size_t count = 0;
    if (screen.currentEpgPerspective() == KLEpgViewController::kHorizontal) {
      if (auto guide = screen.horizontalEpgContainerViewController())
        for (const auto& row : guide->programsCollectionViewController()->channelsData()) count += row.programList.size();
    } else if (auto guide = screen.verticalEpgCollectionViewController()) {
      for (const auto& page : guide->channelsData())
        if (page)
          for (const auto& column : *page) count += column.programList.size();
    }
    return count;
  }
  bool failureSaid(const KLEpgViewController& screen) {
    auto failure = screen.loadFailureView();
    return failure && driver().isVisible(*failure) && driver().findByText(said()) &&
           driver().isVisible(*failure->retryButton());
  }
  static std::string said() {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_EPG_LOAD_ERROR", std::nullopt);
  }
  std::size_t guideRequests() const { return sim_.requestsTo("EPG_LIST_URL").size(); }
};

struct Unreadable {
  const char* name;
  sim::Fault fault;
  int timeout;  // seconds; a drip outlasts it
};

class GuideUnreadable : public GuideFailure,
                        public ::testing::WithParamInterface<std::tuple<Unreadable, int /* orientation */>> {};

TEST_P(GuideUnreadable, IsSaidWithARetryAndAskedForAgainOnlyByIt) {
  const auto& [failure, orientation] = GetParam();
  orientation == 3 ? useTablet() : usePhone();
  ASSERT_NE(said(), "RAZIV_EPG_LOAD_ERROR");
  setTimeout(failure.timeout);
  sim_.addFault("GET", "EPG_LIST_URL", failure.fault.everyTime());
  auto screen = open(orientation);
  ASSERT_TRUE(waitFor([&] { return failureSaid(*screen); })) << explain("the failure is not said");
  EXPECT_FALSE(ProgressOverlay::isVisible()) << explain("the loader stays over the failure");
  EXPECT_EQ(programmesShown(*screen), 0u);
  keepPicture(std::string("guide-failed-") + failure.name + (orientation == 3 ? "-tablet" : "-phone"));
  // Nothing asks again by itself: a minute on, the count is the same. The
  // vertical guide loads the pages beside the one shown as well; their asks
  // belong to the opening, so the count is taken once they are answered.
  if (auto vertical = screen->verticalEpgCollectionViewController()) {
    ASSERT_TRUE(waitFor([&] { return vertical->answersReceived() == vertical->requestsSent(); }))
        << explain("a page's load never came back");
  }
  const std::size_t asked = guideRequests();
  advance(60);
  driver().settle();
  EXPECT_EQ(guideRequests(), asked) << "the guide asked again unbidden";
  EXPECT_TRUE(failureSaid(*screen));

  // A Retry while it still fails says it again; once the middleware
  // answers, a Retry shows the day.
  ASSERT_TRUE(driver().tap(screen->loadFailureView()->retryButton()));
  ASSERT_TRUE(waitFor([&] { return guideRequests() > asked && failureSaid(*screen); }))
      << explain("a failing Retry is not said");
  sim_.clearFaults();
  setTimeout(120);
  ASSERT_TRUE(driver().tap(screen->loadFailureView()->retryButton())) << explain("no Retry");
  ASSERT_TRUE(waitFor([&] { return programmesShown(*screen) > 0; })) << explain("no programme after Retry");
  driver().settle();
  EXPECT_FALSE(driver().isVisible(*screen->loadFailureView())) << explain("the failure stays over the day");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GuideUnreadable,
    ::testing::Combine(
        ::testing::Values(Unreadable{"drip", sim::Fault::drip(1, std::chrono::milliseconds(200)), 1},
                          Unreadable{"garbage", sim::Fault::withStatus(200, "\x89PNG garbage \xff\xfe", "application/json"), 120},
                          Unreadable{"invalid-utf8", sim::Fault::invalidUtf8(), 120},
                          Unreadable{"status-500", sim::Fault::withStatus(500), 120}),
        ::testing::Values(3, 4)),
    [](const auto& info) {
      std::string name = std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 3 ? "_horizontal" : "_vertical");
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// The phone's vertical guide says a day the full disk could not take, as
// the horizontal one does.
TEST_F(GuideFailure, TheVerticalGuideSaysADayTheFullDiskCannotTake) {
  struct Full {
    Full() { SQLiteStore::setFullForTesting(true); }
    ~Full() { SQLiteStore::setFullForTesting(false); }
  };
  auto notice = [] {
    auto overlay = ProgressOverlay::sharedView();
    if (!ProgressOverlay::isVisible() || overlay->state() != platform::components::ProgressOverlayState::info)
      return std::string();
    return overlay->status().value_or("");
  };
  const std::string text =
      KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_EPG_DAY_NOT_STORED", std::nullopt);
  usePhone();
  Full full;
  auto screen = open(4);
  ASSERT_TRUE(waitFor([&] { return programmesShown(*screen) > 0 && notice() == text; }))
      << explain("the day not stored is not said");
  driver().settle();
  EXPECT_EQ(notice(), text) << "the notice went as the page was laid out";
  keepPicture("guide-day-not-stored-phone");
  EXPECT_TRUE(KLEpgManager::dayNotStored(*screen->currentDate()));
  // Another day, still not stored, is said too.
  ProgressOverlay::dismiss();
  ASSERT_TRUE(driver().tap(screen->timelineView()->rightButton()));
  ASSERT_TRUE(waitFor([&] {
    return screen->currentDate() && platform::foundation::Calendar::current().isDateInTomorrow(*screen->currentDate()) &&
           programmesShown(*screen) > 0 && notice() == text;
  })) << explain("the next day not stored is not said");
}

// The channel list answered by a redirect to itself: the loop is caught and
// the page says it could not be loaded, with Retry, and no spinner.
TEST_F(GuideFailure, AChannelListThatRedirectsToItselfIsSaidWithARetry) {
  KLChannelsViewController::registerScreen();
  useTablet();
  sim_.addFault("GET", "CHANNELS_LIST_URL", sim::Fault::redirectToItself().everyTime());
  auto screen = openScreen<KLChannelsViewController>();
  auto failure = [&] {
    auto pages = screen->channelsCollectionViewController();
    return pages ? pages->loadFailureView() : nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return failure() && driver().isVisible(*failure()) && driver().findByText("Failed to load data"); }))
      << explain("the failure is not said");
  EXPECT_GT(sim_.requestsTo("CHANNELS_LIST_URL").size(), 1u) << "no redirect was followed";
  EXPECT_FALSE(ProgressOverlay::isVisible()) << explain("a spinner over the failure");
  ASSERT_TRUE(driver().isVisible(*failure()->retryButton()));
  keepPicture("channels-redirect-loop-tablet");
  sim_.clearFaults();
  ASSERT_TRUE(driver().tap(failure()->retryButton())) << explain("cannot tap Retry");
  ASSERT_TRUE(waitFor([&] {
    for (const auto& row : driver().findAll<ChannelProgramsTableViewCell>())
      if (driver().isVisible(*row)) return true;
    return false;
  })) << explain("no channel after Retry");
  EXPECT_FALSE(driver().isVisible(*failure()));
}

#ifdef LUMIDOR_TESTS_DRAW
// The failure as each device shows it: the phone's vertical guide, the
// tablet's horizontal one, either direction.
TEST_F(GuideFailure, Pictures) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    sim_.clearFaults();
    sim_.addFault("GET", "EPG_LIST_URL", sim::Fault::withStatus(503).everyTime());
    auto screen = open(variant.tablet ? 3 : 4);
    ASSERT_TRUE(waitFor([&] { return failureSaid(*screen); })) << explain("the failure is not said");
    driver().settle();
    auto failure = screen->loadFailureView();
    EXPECT_FALSE(failure->messageLabel()->textLayout().truncated);
    EXPECT_GE(failure->retryButton()->frame().minY(), failure->messageLabel()->frame().maxY()) << "Retry under the text";
    keepPicture(std::string("guide-failed-") + variant.name);

    KLChannelsViewController::registerScreen();
    sim_.clearFaults();
    sim_.addFault("GET", "CHANNELS_LIST_URL", sim::Fault::redirectToItself().everyTime());
    auto channels = openScreen<KLChannelsViewController>();
    auto pages = [&] { return channels->channelsCollectionViewController(); };
    ASSERT_TRUE(waitFor([&] { return pages() && pages()->loadFailureView() && driver().isVisible(*pages()->loadFailureView()); }))
        << explain("the channels' failure is not said");
    driver().settle();
    auto said = pages()->loadFailureView();
    EXPECT_FALSE(said->messageLabel()->textLayout().truncated);
    EXPECT_GE(said->retryButton()->frame().minY(), said->messageLabel()->frame().maxY()) << "Retry under the text";
    keepPicture(std::string("channels-failed-") + variant.name);
  }
}
#endif

}  // namespace guide_failure_test
}  // namespace lumidor
