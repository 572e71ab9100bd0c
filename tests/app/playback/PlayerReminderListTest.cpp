// The live player's reminders: which reminders are due by the profile's
// reminder time, the start line's template with its red minutes, the panel's
// height, the next-programme banner on the manual clock, and choosing the
// banner's reminder (never a deletion at the middleware, which never
// stored it).
#include <gtest/gtest.h>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLUserStorage.h"
#include "middleware/records/KLProgram.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserReminder.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/media/StreamCatalogue.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "playback/KLLivePlayerViewController.h"
#include "core/KLImageHelper.h"
#include "playback/KLPlayerAutomaticReminder.h"
#include "playback/KLPlayerReminderListTableViewCell.h"
#include "playback/KLPlayerReminderListView.h"
#include "sim/ChannelCatalogue.h"
#include "support/LogCapture.h"
#include "support/ScreenTest.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::base::Date;

TEST(PlayerReminderDue, TheWindowsFollowTheReminderTime) {
  const Date start = Date::fromTimeIntervalSince1970(1800000000);
  struct Case {
    std::int64_t minutes;
    double secondsFromStart;  // now − start
    bool due;
  };
  const Case cases[] = {
      {10, -9 * 60, true},  {10, -11 * 60, false}, {10, -600, true},   {10, -601, false}, {10, 200, true},
      {10, 205, true},      {10, 206, false},      {10, 0, true},      {5, -4 * 60, true}, {5, -6 * 60, false},
      {5, 100, true},       {5, 105, true},        {5, 106, false},    {0, -5, true},      {0, -6, false},
      {0, 10, true},        {0, 11, false},         {1, -60, true},     {1, -61, false},    {1, 25, true},
      {1, 26, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KLPlayerReminderListView::isReminderDue(start, start.dateByAddingTimeInterval(c.secondsFromStart), c.minutes), c.due)
        << c.minutes << " min, " << c.secondsFromStart << " s";
  }
}

class PlayerReminderTexts : public platform::testing::ScreenTest {};

TEST_F(PlayerReminderTexts, TheStartLineRoundsMinutesUpAndColoursThemRed) {
  auto& texts = KLLocalizationManager::sharedInstance();
  const std::string minutesShort = texts.getLocalisationForKey("RAZIV_TIME_MINUTES_SHORT", std::nullopt);
  const Date now = platform::base::Clock::currentDate();
  struct Case {
    double startFromNow;
    std::optional<std::string> channel;
    long minutes;
    const char* key;
  };
  const Case cases[] = {
      {-61, "SLO 1", 2, "RAZIV_REMINDERS_STARTED_X_MINUTES_AGO_ON_CHANNEL"},
      {30, "SLO 1", 1, "RAZIV_REMINDERS_STARTS_IN_X_MINUTES_ON_CHANNEL"},
      {0, "SLO 1", 0, "RAZIV_REMINDERS_STARTED_X_MINUTES_AGO_ON_CHANNEL"},
      {600, std::nullopt, 10, "RAZIV_REMINDERS_STARTS_IN_X_MINUTES_ON_CHANNEL"},
      {-3600, "Šport 2", 60, "RAZIV_REMINDERS_STARTED_X_MINUTES_AGO_ON_CHANNEL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startFromNow);
    const auto text = KLPlayerReminderListTableViewCell::expirationText(now.dateByAddingTimeInterval(c.startFromNow), c.channel);
    const std::string minutes = std::to_string(c.minutes) + " " + minutesShort;
    std::string expected = texts.getLocalisationForKey(c.key, std::nullopt);
    for (auto [token, value] : {std::pair{std::string("{#m}"), minutes}, std::pair{std::string("{#c}"), c.channel.value_or("")}}) {
      for (auto at = expected.find(token); at != std::string::npos; at = expected.find(token)) expected.replace(at, 4, value);
    }
    EXPECT_EQ(text.string(), expected);
    // The red run is exactly the minutes text.
    const auto red = ui::Color::redColor();
    std::string redText;
    const auto chars = text.characters();
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (text.attributesAtIndex(i).foregroundColor == red) redText += ui::TextMetrics::encode(std::u32string(1, chars[i]));
    }
    EXPECT_EQ(redText, minutes);
  }
}

// The panel against the simulated middleware, with the player's clock.
struct ReminderLineUp {
  ReminderLineUp() { sim::ChannelCatalogue::setSharedChannelCount(40); }
};

class PlayerReminderPanel : private ReminderLineUp, public platform::testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    clock()->set(platform::base::SystemClock().now());
    port_ = sim_.start();
    KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port_), "");
    auto access = sim_.signIn(1001);
    user_ = std::make_shared<KLUser>(Any(1001), Any(1));
    user_->setAccessToken(std::make_shared<KLOAuthToken>(access.key, access.secret));
    user_->setAutoReminderTime(5);
    KLUserManager::sharedInstance().activateUser(user_);
    platform::media::StreamCatalogue::shared().reset();
  }
  void TearDown() override {
    if (screen_ && screen_->mediaPlayerManager()) screen_->mediaPlayerManager()->destroy();
    screen_.reset();
    ScreenTest::TearDown();
    platform::media::StreamCatalogue::shared().reset();
  }
  bool waitFor(const std::function<bool()>& predicate, double seconds = 60) {
    return platform::dispatch::runMainUntil(
        [&] {
          clock()->advance(0.01);
          driver().settle();
          return predicate();
        },
        seconds);
  }
  void open() {
    KLChannelManager::sharedInstance().setCurrentChannel(Any(sim::ChannelCatalogue::kFirstChannelId), Any(1));
    screen_ = show<KLLivePlayerViewController>();
    ASSERT_TRUE(waitFor([&] { return screen_->playerState() == 1 && screen_->nextProgram(); }))
        << explain("the live player did not start");
  }
  // The clock moved to half a minute into the first programme of channel 1,
  // from now on, that runs at least eight minutes: whatever the hour, the
  // next programme is then more than six minutes away.
  void startInALongEnoughProgramme() {
    const Any channel(sim::ChannelCatalogue::kFirstChannelId);
    auto program = KLEpgManager::getCurrentProgramForChannelId(channel);
    ASSERT_TRUE(program) << "nothing on air on channel 1";
    const Date now = platform::base::Clock::currentDate();
    for (int i = 0; i < 50 && program; ++i) {
      const Date from = program->startDate().timeIntervalSinceDate(now) > 0 ? program->startDate() : now;
      if (program->endDate().timeIntervalSinceDate(from) >= 8 * 60) {
        if (from.timeIntervalSinceDate(now) > 0) clock()->set(from.dateByAddingTimeInterval(30));
        return;
      }
      program = KLEpgManager::getNextProgramFrom(program, nullptr);
    }
    FAIL() << "no programme of eight minutes on channel 1";
  }
  // Only the profile's reminders named here, for the next programme of each
  // channel, all due at once (from ten hours before their start).
  std::vector<std::shared_ptr<KLUserReminder>> dueReminders(std::initializer_list<long long> channels) {
    for (const auto& reminder : KLEpgManager::getReminders(nullptr)) {
      EXPECT_TRUE(KLEpgManager::removeReminderForProgramId(reminder->programId(), nullptr));
    }
    user_->setAutoReminderTime(600);
    std::vector<std::shared_ptr<KLUserReminder>> set;
    for (long long channel : channels) {
      auto onAir = KLEpgManager::getCurrentProgramForChannelId(Any(channel));
      auto next = onAir ? KLEpgManager::getNextProgramFrom(onAir, nullptr) : nullptr;
      auto reminder = next ? KLEpgManager::addReminderForProgramId(next->id(), Any(0), nullptr) : nullptr;
      EXPECT_TRUE(reminder) << "no reminder set on channel " << channel;
      if (reminder) set.push_back(reminder);
    }
    return set;
  }
  void close() {
    if (screen_ && screen_->mediaPlayerManager()) screen_->mediaPlayerManager()->destroy();
    screen_.reset();
  }
  sim::Middleware sim_;
  int port_ = 0;
  std::shared_ptr<KLUser> user_;
  std::shared_ptr<KLLivePlayerViewController> screen_;
};

TEST_F(PlayerReminderPanel, TheNextProgrammeBannerShowsFourMinutesBeforeItAndChoosingItDeletesNothing) {
  KLUserStorage::persistNextProgramInfoEnabled(true, user_->id());
  usePhone();
  // No reminder of the profile's own comes due meanwhile: they come first.
  for (const auto& reminder : KLEpgManager::getReminders(nullptr)) {
    ASSERT_TRUE(KLEpgManager::removeReminderForProgramId(reminder->programId(), nullptr));
  }
  ASSERT_NO_FATAL_FAILURE(startInALongEnoughProgramme());
  open();
  auto onAir = screen_->nextProgram();
  auto next = KLEpgManager::getNextProgramFrom(onAir, nullptr);
  ASSERT_TRUE(next);
  // Six minutes before the next programme: nothing; four: the banner.
  const double toSix = next->startDate().timeIntervalSinceDate(platform::base::Clock::currentDate()) - 6 * 60;
  if (toSix > 0) advance(toSix);
  advance(6);
  auto panel = screen_->reminderListView();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->numberOfReminders(), 0) << explain("a banner six minutes before");
  advance(2 * 60);
  ASSERT_TRUE(waitFor([&] { return panel->numberOfReminders() == 1 && panel->remindersMode() == 1; }))
      << explain("no banner four minutes before");
  EXPECT_FALSE(panel->isHidden());
  ASSERT_TRUE(panel->automaticReminderView());
  EXPECT_EQ(panel->automaticReminderView()->titleLabel()->text().value_or(""), next->title());
  EXPECT_TRUE(screen_->remindersPresentedInFullscreen());
  driver().settle();  // the banner's fade-in
  EXPECT_EQ(panel->alpha(), 1);
  EXPECT_GE(panel->frame().height(), panel->automaticReminderView()->frame().maxY()) << "the panel clips: all of the banner shows";
  keepPicture("live-next-programme-phone-ltr");
  // Choosing it switches channel and asks the middleware to delete nothing.
  const auto deletions = sim_.requestsTo("REMINDERS_PROGRAM_URL").size();
  panel->didSelectRowAtIndexPath(*panel->tableView(), ui::IndexPath::indexPathForRow(0, 0));
  advance(1);
  EXPECT_EQ(sim_.requestsTo("REMINDERS_PROGRAM_URL").size(), deletions) << "a reminder the middleware never stored";
}

// The banner shows once a zap: one who stays on the channel meets the
// banner of the programme to come, and the next programme's is listed but
// not shown again until a zap.
class PlayerReminderBanner : public PlayerReminderPanel {
 protected:
  void openOnALongProgramme() {
    KLUserStorage::persistNextProgramInfoEnabled(true, user_->id());
    usePhone();
    for (const auto& reminder : KLEpgManager::getReminders(nullptr)) {
      ASSERT_TRUE(KLEpgManager::removeReminderForProgramId(reminder->programId(), nullptr));
    }
    ASSERT_NO_FATAL_FAILURE(startInALongEnoughProgramme());
    open();
    next_ = KLEpgManager::getNextProgramFrom(screen_->nextProgram(), nullptr);
    ASSERT_TRUE(next_);
    after_ = KLEpgManager::getNextProgramFrom(next_, nullptr);
    ASSERT_TRUE(after_);
    panel_ = screen_->reminderListView();
    ASSERT_TRUE(panel_);
  }
  // Four minutes before the programme: the banner names it.
  void toBannerFor(const std::shared_ptr<KLProgram>& programme) {
    const double toFour = programme->startDate().timeIntervalSinceDate(platform::base::Clock::currentDate()) - 4 * 60;
    if (toFour > 0) advance(toFour);
    EXPECT_TRUE(waitFor([&] {
      return panel_->remindersMode() == 1 && panel_->numberOfReminders() == 1 && panel_->automaticReminderView() &&
             panel_->automaticReminderView()->titleLabel()->text().value_or("") == programme->title();
    })) << explain("no banner for " + programme->title());
    driver().settle();  // its fade-in, when it fades in
  }
  bool seen() const { return !panel_->isHidden() && panel_->alpha() > 0.01; }
  std::shared_ptr<KLProgram> next_, after_;
  std::shared_ptr<KLPlayerReminderListView> panel_;
};

TEST_F(PlayerReminderBanner, ShowsOnceAZap) {
  ASSERT_NO_FATAL_FAILURE(openOnALongProgramme());
  toBannerFor(next_);
  EXPECT_TRUE(seen()) << explain("the banner for " + next_->title() + " is not seen");
  advance(10);
  EXPECT_EQ(panel_->alpha(), 0) << "the banner stays";
  toBannerFor(after_);
  advance(1);
  EXPECT_FALSE(seen()) << explain("the banner showed twice in one zap");
  EXPECT_TRUE(screen_->remindersPresentedInFullscreen());
}

// After the banner has come and gone, a reminder the person set that falls
// due shows (the faded panel is faded in again for it), and goes once it is
// over, without bringing the banner back.
TEST_F(PlayerReminderBanner, AReminderThatFallsDueAfterTheBannerShows) {
  ASSERT_NO_FATAL_FAILURE(openOnALongProgramme());
  toBannerFor(next_);
  ASSERT_TRUE(seen()) << explain("no banner");
  advance(10);
  ASSERT_EQ(panel_->alpha(), 0) << "the banner stays";
  // The person sets a reminder for the programme after; the player reads
  // the reminders again as it shows (back from the options screen).
  ASSERT_TRUE(KLEpgManager::addReminderForProgramId(after_->id(), Any(0), nullptr));
  screen_->initReminderListView();
  const double toDue = after_->startDate().timeIntervalSinceDate(platform::base::Clock::currentDate()) - 4 * 60;
  if (toDue > 0) advance(toDue);
  ASSERT_TRUE(waitFor([&] { return panel_->remindersMode() == 0 && panel_->numberOfReminders() == 1; }))
      << explain("the reminder did not fall due");
  driver().settle();
  EXPECT_TRUE(seen()) << explain("the reminder that fell due is not seen");
  EXPECT_EQ(panel_->alpha(), 1);
  keepPicture("live-reminder-after-banner-phone-ltr");
  // Over two minutes after its programme began it is no longer due.
  advance(after_->startDate().timeIntervalSinceDate(platform::base::Clock::currentDate()) + 130);
  driver().settle();
  EXPECT_TRUE(panel_->numberOfReminders() == 0 || panel_->remindersMode() == 1) << explain("still listed");
  if (panel_->remindersMode() == 1 && panel_->numberOfReminders() > 0) {
    EXPECT_FALSE(seen()) << explain("the banner came back in the same zap");
  }
}

TEST_F(PlayerReminderPanel, TheListNeverGrowsPastItsMostAndDueRemindersLogOnce) {
  usePhone();
  open();
  auto panel = screen_->reminderListView();
  ASSERT_TRUE(panel);
  // Every reminder of the profile, shown as the full list.
  panel->setIgnoreTimerActions(false);
  panel->showAllChannelReminders();
  ASSERT_TRUE(waitFor([&] { return panel->numberOfReminders() > 0; })) << explain("no reminders");
  EXPECT_LE(panel->frame().height(), panel->maxViewHeight());
  EXPECT_FALSE(panel->isHidden());
  // Each row names its channel and shows its logo.
  auto first = KLEpgManager::getReminders(nullptr).front();
  auto channel = KLChannelManager::getChannelById(first->channelId(), nullptr);
  ASSERT_TRUE(channel) << "the reminder's channel is not in the channel list";
  auto cell = std::dynamic_pointer_cast<KLPlayerReminderListTableViewCell>(
      panel->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell);
  ASSERT_TRUE(waitFor([&] {
    const auto line = cell->expirationLabel()->attributedText();
    return line && line->string().find(channel->name().value_or("?")) != std::string::npos &&
           cell->channelImageView()->image() && KLImageHelper::loadsInFlight() == 0;
  })) << explain("the row shows no channel");
  keepPicture("live-reminders-phone-ltr");
  // A due reminder, checked every 5 s for a minute: logged once.
  auto reminders = KLEpgManager::getReminders(nullptr);
  ASSERT_FALSE(reminders.empty());
  const double toDue = reminders.front()->startDate()->timeIntervalSinceDate(platform::base::Clock::currentDate()) - 60;
  platform::testing::LogCapture log;
  if (toDue > 0) advance(toDue);
  panel->reloadRemindersData();
  for (int i = 0; i < 12; ++i) advance(5);
  ASSERT_TRUE(waitFor([&] { return panel->numberOfReminders() > 0; })) << explain("the reminder is not due");
  EXPECT_LE(panel->frame().height(), panel->maxViewHeight()) << "one row stays within the most";
  EXPECT_EQ(log.count("Custom reminders"), 1u) << "logged when it became due, not every 5 s";
}

}  // namespace
}  // namespace lumidor

namespace lumidor {
namespace {

// Two reminders of the subscriber's own come due while a channel plays: a
// swipe to the right takes one away (from the panel and the middleware) and
// the channel plays on; choosing the other takes it away and zaps to its
// channel.
TEST_F(PlayerReminderPanel, ASwipedReminderGoesAndAChosenOneZapsToItsChannel) {
  usePhone();
  constexpr long long first = sim::ChannelCatalogue::kFirstChannelId;
  ASSERT_EQ(dueReminders({first + 1, first + 2}).size(), 2u);
  open();
  const auto playing = screen_->currentChannel()->id().stringValue();
  auto panel = screen_->reminderListView();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(waitFor([&] { return panel->numberOfReminders() == 2 && !panel->isHidden(); }))
      << explain("the two reminders did not come due");
  ASSERT_EQ(panel->remindersMode(), 0u);
  auto stored = [&](const Any& programId) {
    for (const auto& r : KLEpgManager::getReminders(nullptr)) {
      if (r->programId().stringValue() == programId.stringValue()) return true;
    }
    return false;
  };
  auto rowOf = [&](const Any& programId) -> long {
    const auto& rows = panel->actualRemindersData();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i]->programId().stringValue() == programId.stringValue()) return static_cast<long>(i);
    }
    return -1;
  };
  const auto swiped = panel->actualRemindersData()[0];
  const auto chosen = panel->actualRemindersData()[1];
  ASSERT_EQ(swiped->type(), KLPlayerReminderListView::kReminderTypeNormal);

  auto cell = panel->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(cell && driver().isVisible(*cell)) << explain("the row is not on screen");
  const ui::Rect rect = cell->convertRectToView(cell->bounds(), nullptr);
  const ui::Point from{rect.minX() + rect.width() * 0.3, rect.midY()};
  auto touch = driver().touchDown(from);
  for (int i = 1; i <= 8; ++i) driver().touchMove(touch, {from.x + rect.width() * 0.5 * i / 8, from.y});
  driver().touchUp(touch);
  ASSERT_TRUE(waitFor([&] { return !stored(swiped->programId()); })) << explain("the swiped reminder is still stored");
  ASSERT_TRUE(waitFor([&] { return panel->numberOfReminders() == 1; })) << explain("the swiped row stays");
  EXPECT_EQ(rowOf(swiped->programId()), -1);
  EXPECT_TRUE(stored(chosen->programId())) << "the swipe took the other reminder";
  EXPECT_EQ(screen_->currentChannel()->id().stringValue(), playing) << "a swipe does not zap";

  ASSERT_TRUE(driver().selectRow(panel->tableView(), ui::IndexPath::indexPathForRow(rowOf(chosen->programId()), 0)))
      << explain("the chosen row is not on screen");
  ASSERT_TRUE(waitFor([&] {
    return !stored(chosen->programId()) &&
           screen_->currentChannel()->id().stringValue() == chosen->channelId().stringValue();
  })) << explain("choosing the reminder did not delete it and zap to its channel");
}

// One due reminder: its taller row, cover and all, shows whole in the panel.
TEST_F(PlayerReminderPanel, OneDueReminderShowsAllOfItsRow) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    close();
    use(variant);
    ASSERT_EQ(dueReminders({sim::ChannelCatalogue::kFirstChannelId + 1}).size(), 1u);
    open();
    auto panel = screen_->reminderListView();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitFor([&] { return panel->numberOfReminders() == 1 && !panel->isHidden(); }))
        << explain("the reminder did not come due");
    auto cell = std::dynamic_pointer_cast<KLPlayerReminderListTableViewCell>(
        panel->tableView()->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(waitFor([&] { return cell->programImageView()->image() && KLImageHelper::loadsInFlight() == 0; }))
        << explain("no cover");
    const ui::Rect row = cell->convertRectToView(cell->bounds(), panel.get());
    EXPECT_LE(row.maxY(), panel->bounds().height()) << "the row is cut by the panel";
    if (!variant.tablet) {
      EXPECT_FALSE(cell->programImageView()->frame().intersects(cell->channelImageView()->frame()))
          << "the cover lies over the logo";
    }
    EXPECT_LE(panel->frame().height(), panel->maxViewHeight());
    keepPicture(std::string("live-reminder-one-") + variant.name);
  }
}

}  // namespace
}  // namespace lumidor
