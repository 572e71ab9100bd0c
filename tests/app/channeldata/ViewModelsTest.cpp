// The programme and channel view models: texts behind the parental lock,
// cover, genres, time-shift reach, progress, share items and the share
// title's safe filling, the channel number; against the simulated
// middleware with a signed-in profile.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/ConsoleCapture.h"
#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/ChannelViewModel.h"
#include "channeldata/KLChannelManager.h"
#include "model/KLChannelProtocol.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/ProgramViewModel.h"
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "pavkit/Pavkit.h"
#include "platform/base/Clock.h"
#include "platform/ui/ActivityViewController.h"
#include "sim/ChannelCatalogue.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Date;
using sim::Fault;
namespace ui = platform::ui;

// 2026-04-20 10:00:00 UTC.
constexpr double kNow = 1776679200.0;
constexpr long long kMissingChannel = 99999;

// Asked for on each call, so the expected text follows the language in use instead of a literal.
std::string lockText() {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PARENTAL_LOCK_CHANNEL_TITLE",
                                                                       std::nullopt);
}

// The first channel of the catalogue with that age rating.
long long channelRated(int ageRating) {
  // A catalogue entry without an age rating counts as rated 0.
  for (const auto& channel : sim::ChannelCatalogue::shared().channels()) {
    if (channel.value("ageRating", 0) == ageRating) return channel["id"].get<long long>();
  }
  ADD_FAILURE() << "no channel rated " << ageRating;
  return 0;
}

// Tests fill this with designated initialisers, which C++ accepts only in declaration order, so
// reordering the fields breaks callers. Left alone, they describe an unrated programme that began
// ten minutes before kNow and ends fifty minutes after it.
struct ProgramFacts {
  long long channelId = sim::ChannelCatalogue::kFirstChannelId;
  int ageRating = 0;
  double startFromNow = -600;
  long long duration = 3600;
  std::string cover = "http://images/cover.jpg";
  std::vector<std::string> genres;
  bool barred = false;
};

// Times are counted from kNow, not from the clock, so advancing the clock moves now and leaves the
// programme where it was. With the defaults it runs from kNow - 600 to kNow + 3000.
std::shared_ptr<KLProgram> programOf(const ProgramFacts& facts) {
  auto program = std::make_shared<KLProgram>();
  // Does not fit in 32 bits, so the share link test would show an id cut short on its way.
  program->setId(Any(123456789012LL));
  program->setChannelId(Any(facts.channelId));
  program->setTitle("Večerna poročila");
  program->setSubtitle("Oddaja 12");
  program->setProgramDescription("Novice dneva.");
  program->setCoverUrl(facts.cover);
  program->setGenres(facts.genres);
  program->setAgeRating(facts.ageRating);
  program->setBarred(facts.barred);
  program->setDuration(facts.duration);
  program->setStartDate(Date::fromTimeIntervalSince1970(kNow + facts.startFromNow));
  program->setEndDate(Date::fromTimeIntervalSince1970(kNow + facts.startFromNow + static_cast<double>(facts.duration)));
  return program;
}

std::shared_ptr<ProgramViewModel> modelOf(const ProgramFacts& facts) {
  return ProgramViewModel::initWithProgram(programOf(facts));
}

class ViewModelsTest : public testing::MiddlewareTest {
 protected:
  // The base set-up runs first, and the clock is set before the sign-in and the channel load, so
  // both see kNow. The profile's rating of 12 lies between the two channel ratings the tests pick:
  // 0 stays open, 18 is locked.
  void SetUp() override {
    MiddlewareTest::SetUp();
    platform::base::Clock::setCurrent(clock_);
    user_ = signInProfile();
    user_->setAgeRating(Any(12));
    // The channel list is built off the main thread (the guide's and the
    // channels' loads do so) before any programme is shown.
    KLChannelManager::getAllChannelsWithError(nullptr);
  }
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  std::shared_ptr<platform::base::ManualClock> clock_ =
      std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(kNow));
  std::shared_ptr<KLUser> user_;
};

TEST_F(ViewModelsTest, PropertiesOfLockedAndUnlockedProgrammes) {
  const long long open = channelRated(0);
  const long long adult = channelRated(18);
  // Either rating above the profile's 12 locks the programme. A missing channel neither locks nor
  // unlocks: the programme's own rating then decides, 0 open and 18 locked.
  const struct {
    const char* name;
    long long channelId;
    int programRating;
    bool locked;
  } cases[] = {
      {"unlocked", open, 0, false},
      {"programme locked", open, 18, true},
      {"channel locked", adult, 0, true},
      {"channel missing", kMissingChannel, 0, false},
      {"channel missing, programme locked", kMissingChannel, 18, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ConsoleCapture console;
    auto model = modelOf({.channelId = c.channelId, .ageRating = c.programRating, .genres = {"Novice"}, .barred = true});
    const auto& program = model->program();
    EXPECT_EQ(model->isParentalyLocked(), c.locked);
    if (c.locked) {
      EXPECT_EQ(model->title(), lockText());
      EXPECT_EQ(model->subtitle(), lockText());
      EXPECT_EQ(model->programDescription(), lockText());
      EXPECT_EQ(model->coverUrl(), "defaultImageParentalLockProgram");
      // The model was given a genre and a description, so the empty second text shows both held
      // back.
      EXPECT_EQ(model->titleAndGenres(), std::make_pair(lockText(), std::string()));
    } else {
      EXPECT_EQ(model->title(), "Večerna poročila");
      EXPECT_EQ(model->subtitle(), "Oddaja 12");
      EXPECT_EQ(model->programDescription(), "Novice dneva.");
      EXPECT_EQ(model->coverUrl(), "http://images/cover.jpg");
      EXPECT_EQ(model->titleAndGenres(), std::make_pair(std::string("Večerna poročila"), std::string("Novice")));
    }
    // Times and the barred flag are never hidden.
    EXPECT_EQ(model->startTime(), Util::sharedUtil().localizedTime(program->startDate()));
    EXPECT_EQ(model->endTime(), Util::sharedUtil().localizedTime(program->endDate()));
    EXPECT_NE(model->startTime(), model->endTime());
    EXPECT_TRUE(model->isBarred());
    // The channel must be null, and the failure logged, for the missing id and in no other case;
    // the console is made anew for each case, so earlier lines do not count.
    EXPECT_EQ(model->channel() == nullptr, c.channelId == kMissingChannel);
    EXPECT_EQ(console.contains("Failed to fetch channel by id"), c.channelId == kMissingChannel);
  }
}

TEST_F(ViewModelsTest, AnOpenLockShowsEverything) {
  user_->setParentalyUnlocked(true);
  auto model = modelOf({.channelId = channelRated(18), .ageRating = 18});
  EXPECT_FALSE(model->isParentalyLocked());
  EXPECT_EQ(model->title(), "Večerna poročila");
}

// A cell filled on the main thread reads the lock from the channel list at
// hand: an expired list, one a channels push dropped, or one whose rebuild
// another thread holds the lock for, send no request and wait for nothing;
// off the main thread the list is built anew.
TEST_F(ViewModelsTest, AMainThreadFillAsksNothingWhenTheChannelListIsStale) {
  const long long adult = channelRated(18);
  const long long open = channelRated(0);
  enum class Stale { Expired, DroppedByAPush, RebuiltElsewhere };
  for (Stale stale : {Stale::Expired, Stale::DroppedByAPush, Stale::RebuiltElsewhere}) {
    SCOPED_TRACE(static_cast<int>(stale));
    // Fills the list first, so that each round has one at hand to go stale.
    ASSERT_TRUE(KLChannelManager::getAllChannelsWithError(nullptr));
    if (stale == Stale::DroppedByAPush) {
      KLChannelManager::sharedInstance().invalidateChannelsCache();
    } else {
      // Two days take the list past its lifetime. The RebuiltElsewhere round ages it as well, so
      // there the list is stale and its lock taken at once.
      clock_->advance(2 * 24 * 3600);
    }
    // A rebuild under way on another thread holds the channel-list lock.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread rebuild;
    if (stale == Stale::RebuiltElsewhere) {
      // Takes the channel-list lock before reporting held, then waits on cv. The wait gives up m
      // only, so the list lock stays with this thread until release is set.
      rebuild = std::thread([&] {
        std::lock_guard lock(KLChannelManager::sharedInstance().channelsListLockingObject());
        std::unique_lock wait(m);
        held = true;
        cv.notify_all();
        cv.wait(wait, [&] { return release; });
      });
      // Without this wait the fill below could run before the other thread has the list lock, and
      // the round would prove nothing.
      std::unique_lock wait(m);
      cv.wait(wait, [&] { return held; });
    }

    // From here to the join use EXPECT, not ASSERT: ASSERT would return early, and destroying a
    // std::thread that is still joinable ends the process.
    const std::size_t before = sim_.requests().size();
    // Both programmes are rated 0, so a lock can only come from the channel's rating: 18 gives the
    // lock text, 0 the real title. The stale list must therefore still be read.
    auto locked = modelOf({.channelId = adult, .genres = {"Film"}});
    auto shown = modelOf({.channelId = open, .genres = {"Film"}});
    EXPECT_EQ(locked->titleAndGenres(), std::make_pair(lockText(), std::string()));
    EXPECT_EQ(locked->coverUrl(), "defaultImageParentalLockProgram");
    EXPECT_EQ(shown->titleAndGenres(), std::make_pair(std::string("Večerna poročila"), std::string("Film")));
    EXPECT_EQ(sim_.requests().size(), before);

    // Only the RebuiltElsewhere round started the thread. It must have ended, and given up the
    // channel-list lock, before the worker below rebuilds the list.
    if (rebuild.joinable()) {
      {
        std::lock_guard lock(m);
        release = true;
      }
      cv.notify_all();
      rebuild.join();
    }
    // Off the main thread the stale list is fetched again.
    bool lockedOffMain = false;
    std::thread worker([&] { lockedOffMain = locked->isParentalyLocked(); });
    worker.join();
    EXPECT_TRUE(lockedOffMain);
    EXPECT_GT(sim_.requests().size(), before);
  }
}

// Uses no fixture, so nobody signs in here; the ASSERT checks that no earlier test left a user
// behind. Without a user there is no rating to exceed, and even 18 stays open.
TEST(ViewModelsSignedOutTest, NothingIsLockedWithNobodySignedIn) {
  ASSERT_EQ(KLUserManager::sharedInstance().getCurrentUser(), nullptr);
  auto model = ProgramViewModel::initWithProgram(programOf({.ageRating = 18}));
  EXPECT_FALSE(model->isParentalyLocked());
  EXPECT_EQ(model->title(), "Večerna poročila");
  EXPECT_EQ(model->coverUrl(), "http://images/cover.jpg");
}

TEST_F(ViewModelsTest, CoverGenresAndTheSecondLabel) {
  EXPECT_EQ(modelOf({.cover = ""})->coverUrl(), std::nullopt);

  // The second label falls back in steps: the joined genres, then the description, then an empty
  // text.
  auto two = modelOf({.genres = {"Drama", "Akcija"}});
  EXPECT_EQ(two->genresText(), "Drama, Akcija");
  EXPECT_EQ(two->titleAndGenres().second, "Drama, Akcija");

  auto none = modelOf({.genres = {}});
  EXPECT_EQ(none->genresText(), "");
  EXPECT_EQ(none->titleAndGenres().second, "Novice dneva.");

  auto noDescription = programOf({.genres = {}});
  noDescription->setProgramDescription(std::nullopt);
  EXPECT_EQ(ProgramViewModel::initWithProgram(noDescription)->titleAndGenres().second, "");
  EXPECT_EQ(ProgramViewModel::initWithProgram(nullptr), nullptr);
}

TEST_F(ViewModelsTest, TimeshiftReachesBackByWholeMinutesOfTheChannelsDepth) {
  // Channel 101 keeps an hour, 102 fifty-nine seconds (no whole minute),
  // 103 a hundred and nineteen seconds (one minute); 104 has no time-shift.
  const nlohmann::json limits = {{"list",
                                  {{{"channelId", 101}, {"expiration", 3600}},
                                   {{"channelId", 102}, {"expiration", 59}},
                                   {{"channelId", 103}, {"expiration", 119}}}},
                                 {"nextPageLink", "null"}};
  // The simulator's fault hook serves as a stub here: status 200 with the limits above as the
  // body, and everyTime so that repeated requests get the same answer.
  sim_.addFault("GET", "TIMESHIFT_RECORDINGS_URL", Fault::withStatus(200, limits.dump(), sim_.mediaType()).everyTime());
  // The window's edge is inside it: channel 103 reaches back 60 s but not 61. Only the start
  // counts, so the 600 s programme begun 1800 s ago, over for 1200 s, still qualifies.
  const struct {
    long long channelId;
    double startFromNow;
    long long duration;
    bool expected;
  } cases[] = {
      {101, 1, 3600, false},       // not started yet
      {101, 0, 3600, true},        // starting now
      {101, -3600, 3600, true},    // exactly at the window's start
      {101, -3601, 3600, false},   // one second before it
      {101, -1800, 600, true},     // already over, but started inside the window
      {102, 0, 3600, true},        // a window of 0 minutes: only now
      {102, -1, 3600, false},
      {103, -60, 3600, true},
      {103, -61, 3600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.channelId) + " from now " + ::testing::PrintToString(c.startFromNow));
    EXPECT_EQ(modelOf({.channelId = c.channelId, .startFromNow = c.startFromNow, .duration = c.duration})->hasTimeshift(),
              c.expected);
  }
  // Capturing starts after the table, so the line can only come from channel 104, which the limits
  // above leave out. The same start a minute ago is within reach on channel 103.
  testing::ConsoleCapture console;
  EXPECT_FALSE(modelOf({.channelId = 104, .startFromNow = -60})->hasTimeshift());
  EXPECT_TRUE(console.contains("Failed to get timeshift info for channel 104"));
}

TEST_F(ViewModelsTest, ProgressIsUnboundedAndZeroForAZeroDuration) {
  // Progress is elapsed time over duration and is not clamped: 600 s before the start gives
  // -600/3600, 900 s after it 0.25, and 7200 s into a 3600 s programme 2.
  EXPECT_FLOAT_EQ(modelOf({.startFromNow = 600, .duration = 3600})->progress(), -600.0f / 3600.0f);
  EXPECT_FLOAT_EQ(modelOf({.startFromNow = -900, .duration = 3600})->progress(), 0.25f);
  EXPECT_FLOAT_EQ(modelOf({.startFromNow = -7200, .duration = 3600})->progress(), 2.0f);
  // 60 s elapsed over a duration of 0 would divide to infinity; the model answers 0 instead.
  const float zero = modelOf({.startFromNow = -60, .duration = 0})->progress();
  EXPECT_TRUE(std::isfinite(zero));
  EXPECT_EQ(zero, 0.0f);
}

class ShareTest : public ViewModelsTest {
 protected:
  std::string linkOf(long long id) const {
    return baseUrl() + "/content/content-info/live-programs/" + std::to_string(id);
  }
  // EXPECT records a null channel as a failure but lets the helper go on, hence the second check
  // before the name is read.
  std::string channelName(long long id) const {
    auto channel = KLChannelManager::getChannelById(Any(id), nullptr);
    EXPECT_NE(channel, nullptr);
    return channel && channel->name() ? *channel->name() : "";
  }
};

TEST_F(ShareTest, MailLikeDestinationsGetASubjectSocialOnesTheLinkAlone) {
  const long long channelId = channelRated(0);
  // The title names the channel, so without one mail has no subject to give and gets no item at
  // all. Twitter needs the link alone, which is built from the programme id.
  const struct {
    const char* name;
    long long channelId;
    const char* activity;
    bool hasItem;
    bool hasSubject;
  } cases[] = {
      {"mail", channelId, ui::ActivityTypeMail, true, true},
      {"message", channelId, ui::ActivityTypeMessage, true, true},
      {"facebook", channelId, ui::ActivityTypePostToFacebook, true, false},
      {"twitter", channelId, ui::ActivityTypePostToTwitter, true, false},
      {"mail, no channel", kMissingChannel, ui::ActivityTypeMail, false, false},
      {"twitter, no channel", kMissingChannel, ui::ActivityTypePostToTwitter, true, false},
  };
  const std::string expectedTitle =
      "Watching Večerna poročila on " + channelName(channelId) + " with " + pavkit::Pavkit::appName().value_or("?");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = modelOf({.channelId = c.channelId});
    auto controller = ui::ActivityViewController::initWithActivityItems({model});
    EXPECT_EQ(controller->placeholderItems(), std::vector<Any>{Any("")});
    const auto items = controller->itemsForActivityType(c.activity);
    if (c.hasItem) {
      EXPECT_EQ(items, std::vector<Any>{Any(linkOf(123456789012LL))});
    } else {
      EXPECT_TRUE(items.empty());
    }
    EXPECT_EQ(controller->valueForKey("subject"), c.hasSubject ? Any(expectedTitle) : Any());
  }
  EXPECT_EQ(modelOf({.channelId = kMissingChannel})->shareTitle(), std::nullopt);
}

TEST_F(ShareTest, ADownloadedTitleIsNeverReadAsAFormat) {
  // The current language's documents table is the one the texts come from.
  auto& texts = KLLocalizationManager::sharedInstance();
  const std::string label = texts.currentLanguage()->isoLabel();
  auto table = texts.getLanguageDictionaryForLang(label);
  // Only the object marks are filled: %@ takes the programme title, %3$@ the app name, %2$@ the
  // channel name. %d, %s, %n, %x and %1$d stay as text, %% becomes one percent sign, and the lone
  // % at the end is kept.
  table.set("RAZIV_SHARE_TITLE_PROGRAM", Any("%d%s%n%x %1$d: %@ | %3$@ | %2$@ 100%% %"));
  texts.writeToStringsFile(table, label);
  // The first eight characters show that the text just written is the one in use; otherwise the
  // check below would run against another template.
  ASSERT_EQ(texts.getLocalisationForKey("RAZIV_SHARE_TITLE_PROGRAM", std::nullopt).substr(0, 8), "%d%s%n%x");

  const long long channelId = channelRated(0);
  auto program = programOf({.channelId = channelId});
  // The title carries marks of its own, which must come through untouched: text already filled in
  // is not searched for marks again.
  program->setTitle("A %s %n %@ title");
  const std::string app = pavkit::Pavkit::appName().value_or("?");
  EXPECT_EQ(ProgramViewModel::initWithProgram(program)->shareTitle(),
            "%d%s%n%x %1$d: A %s %n %@ title | " + app + " | " + channelName(channelId) + " 100% %");
}

// A channel record of any kind, as the view model only asks the channel interface.
class FakeChannel : public KLChannelProtocol {
 public:
  // Only number and name vary, as the channel number and its log line draw on those; the other
  // answers are fixed.
  FakeChannel(Any number, std::optional<std::string> name) : number_(std::move(number)), name_(std::move(name)) {}
  Any channelId() const override { return Any(1); }
  void setChannelId(Any) override {}
  std::optional<std::string> channelName() const override { return name_; }
  std::optional<std::string> channelIconUrl() const override { return std::nullopt; }
  Any channelNumber() const override { return number_; }
  std::optional<std::string> channelAudioLanguage() const override { return std::nullopt; }
  std::optional<std::string> channelSubtitleLanguage() const override { return std::nullopt; }
  bool isMosaic() const override { return false; }

 private:
  Any number_;
  std::optional<std::string> name_;
};

TEST(ChannelViewModelTest, TheNumberAsLocalisedTextOrAnEmptyTextAndALine) {
  testing::ConsoleCapture console;
  auto numbered = ChannelViewModel::initWithChannel(std::make_shared<FakeChannel>(Any(1234), "Kanal A"));
  EXPECT_EQ(numbered->channelNumber(), Util::sharedUtil().localizedNumber(1234));
  // The literal pins 1234 to a text without a grouping mark, which comparing with localizedNumber
  // alone would not show.
  EXPECT_EQ(numbered->channelNumber(), "1234");
  EXPECT_TRUE(console.lines().empty());

  EXPECT_EQ(ChannelViewModel::initWithChannel(std::make_shared<FakeChannel>(Any(), "Kanal B"))->channelNumber(), "");
  EXPECT_EQ(ChannelViewModel::initWithChannel(std::make_shared<FakeChannel>(Any(), std::nullopt))->channelNumber(), "");
  // Comparing the whole list checks the order and that each numberless channel logs one line per
  // call; a missing name is written as (null).
  EXPECT_EQ(console.lines(), (std::vector<std::string>{"Channel Kanal B has no number", "Channel (null) has no number"}));
  EXPECT_EQ(ChannelViewModel::initWithChannel(nullptr), nullptr);
}

}  // namespace
}  // namespace lumidor
