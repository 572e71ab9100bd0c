// The content options screen against the simulated middleware, signed in as
// the demo household: what it shows for each kind, the option handlers and
// their outcomes, stepping, casting payloads and refusals, the formatters,
// and its pictures.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/HomeScreenTestSupport.h"
#include "model/KLFlingData.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "channeldata/KLChannelManager.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLThemeManager.h"
#include "core/KLUserStorage.h"
#include "core/Util.h"
#include "details/KLContentOptionsEpgActionMenu.h"
#include "details/KLContentOptionsPromotionActionMenu.h"
#include "details/KLContentOptionsVodActionMenu.h"
#include "details/KLContentOptionsRecommendationView.h"
#include "details/KLContentOptionsViewController.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLMovie.h"
#include "middleware/records/KOLContent.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "store/KLMovieManager.h"
#include "store/KOLSdk.h"
#include "store/KOLStore.h"
#include "platform/ui/SwipeGestureRecognizer.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Screen.h"
#include "sim/ChannelCatalogue.h"
#include "sim/FilmCatalogue.h"
#include "sim/RecordingCatalogue.h"
#include "sim/Fault.h"
#include "sim/StoreCatalogue.h"
#include "core/KLImageHelper.h"
#include "support/LogCapture.h"
#include "support/OffMain.h"
#include "support/SourceTree.h"
#ifdef LUMIDOR_TESTS_DRAW
#include "platform/render/Renderer.h"
#endif

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::components::ProgressOverlay;
using platform::components::ProgressOverlayState;

// The app's now (the screen tests' clock), which decides what is on air.
long long screenNowMs() { return platform::base::Clock::currentDate().milliseconds(); }
constexpr long long kScreenHourMs = 3600 * 1000;

// The presenter: records what it is asked, answers what it is told to.
class PresenterDouble : public KLContentOptionsViewControllerDelegate {
 public:
  bool answers = true;
  std::vector<std::string> calls;
  bool respondsToAction(Action) const override { return answers; }
  void contentOptionActionWatchLiveWithChannelId(const Any& channelId, const Any&) override {
    calls.push_back("watchLive " + channelId.stringValue());
  }
  void contentOptionActionSwitchToChannelWithChannelId(const Any& channelId, const Any&) override {
    calls.push_back("switchToChannel " + channelId.stringValue());
  }
  void contentOptionActionWatchWithRecordingUid(const Any& uid) override { calls.push_back("watchRecording " + uid.stringValue()); }
  void contentOptionActionWatchTrailerWithMovieId(const Any& id) override { calls.push_back("watchTrailer " + id.stringValue()); }
};

class ContentOptionsScreen : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    KLContentOptionsViewController::registerScreen();
    KLEventManager::listenForEvent(KLEventMyContentViewShouldUpdateData, this, [this](const auto&) { events.push_back(2); });
    KLEventManager::listenForEvent(KLEventResourceChangedReminders, this, [this](const auto&) { events.push_back(34); });
  }
  void TearDown() override {
    KLEventManager::removeListener(this);
    HomeScreenTest::TearDown();
  }

  // A programme in [from, to) that the predicate accepts, on one of the
  // first channels the household may watch (sold by the region's free
  // line-up, which every profile holds): elsewhere Record is rightly withheld.
  long long programme(long long from, long long to, const std::function<bool(const nlohmann::json&)>& ok) {
    const auto& catalogue = sim::ChannelCatalogue::shared();
    std::set<std::string> lineUp;
    if (auto product = sim::storeCatalogue(sim_).product("pg-live-channels")) {
      for (const auto& item : (*product)["items"]) lineUp.insert(item.value("id", ""));
    }
    for (std::size_t i = 0; i < 40; ++i) {
      const auto& channel = catalogue.channels()[i];
      if (channel.value("type", "") != "video" || !channel.value("programRecordable", false)) continue;
      if (!lineUp.count(std::to_string(channel["id"].get<long long>()))) continue;
      for (const auto& p : catalogue.programmes(channel["id"].get<long long>(), from, to)) {
        if (ok(p)) return p["id"].get<long long>();
      }
    }
    ADD_FAILURE() << "no such programme";
    return 0;
  }
  static bool plainFuture(const nlohmann::json& p) {
    return !p.value("barred", false) && !p["seriesId"].is_string() && p.value("recordable", false) &&
           p.value("ageRating", 0) < 12;
  }

  // Opens the screen as the routing does (by its nib for the kind), over the recording container.
  std::shared_ptr<KLContentOptionsViewController> open(const Any& id, const Any& uid, std::uint64_t type) {
    container = std::make_shared<shelltest::ContainerDouble>();
    std::string nib = "KLContentOptionsProgramViewController";
    if (type == 2) nib = "KLContentOptionsViewController";
    if (type == 5) nib = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::phone
                             ? "KLContentOptionsViewController~iPhone"
                             : "KLContentOptionsViewController";
    auto made = ui::ClassRegistry::makeViewController(nib);
    auto screen = std::dynamic_pointer_cast<KLContentOptionsViewController>(made);
    EXPECT_TRUE(screen);
    screen->setDelegate(container);
    screen->setActionDelegate(presenter);
    screen->setContentId(id, uid, type);
    show(screen);
    EXPECT_TRUE(waitFor([&] { return !optionTitles(*screen).empty(); })) << explain("no options");
    return screen;
  }
  // A film opened by its id, shown without waiting for its options (which
  // may never come).
  std::shared_ptr<KLContentOptionsViewController> showFilmById(const Any& id) {
    container = std::make_shared<shelltest::ContainerDouble>();
    auto screen = std::dynamic_pointer_cast<KLContentOptionsViewController>(
        ui::ClassRegistry::makeViewController("KLContentOptionsViewController"));
    if (!screen) return nullptr;
    screen->setDelegate(container);
    screen->setActionDelegate(presenter);
    screen->setContentId(id, Any(), 2);
    show(screen);
    return screen;
  }
  // The action menu of the item's kind.
  static std::shared_ptr<KLContentOptionsActionMenu> menuOf(const KLContentOptionsViewController& screen) {
    if (screen.vodActionMenuView() && screen.vodActionMenuView()->superview()) return screen.vodActionMenuView();
    if (screen.promotionActionMenuView() && screen.promotionActionMenuView()->superview()) {
      return screen.promotionActionMenuView();
    }
    return screen.epgActionMenuView();
  }
  static std::vector<std::string> optionTitles(const KLContentOptionsViewController& screen) {
    std::vector<std::string> titles;
    auto menu = menuOf(screen);
    if (!menu) return titles;
    for (const auto& option : menu->contentOptions()) titles.push_back(option->title().value_or(""));
    return titles;
  }
  void press(const std::string& title) {
    auto button = std::dynamic_pointer_cast<ui::Button>(driver().findByLabel(title));
    ASSERT_TRUE(button) << explain("no button " + title);
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  }
  bool overlayIs(ProgressOverlayState state) {
    auto overlay = ProgressOverlay::sharedView();
    return overlay && overlay->state() == state;
  }

  std::shared_ptr<shelltest::ContainerDouble> container;
  std::shared_ptr<PresenterDouble> presenter = std::make_shared<PresenterDouble>();
  std::vector<long> events;
  Any current;
};

TEST_F(ContentOptionsScreen, AFutureProgrammeIsRecordedAndRemindedFromItsOptions) {
  const long long id = programme(screenNowMs() + 20 * kScreenHourMs, screenNowMs() + 26 * kScreenHourMs, plainFuture);
  const auto expected = sim::ChannelCatalogue::shared().programme(id);
  auto screen = open(Any(id), Any(), 1);
  EXPECT_EQ(screen->titleLabel()->text(), (*expected)["title"].get<std::string>());
  EXPECT_NE(screen->subtitleLabel()->text().value_or("").find(" min"), std::string::npos);
  EXPECT_NE(screen->channelTimeLabel()->text().value_or("").find(" - "), std::string::npos);
  EXPECT_FALSE(screen->channelNameLabel()->text().value_or("").empty());
  EXPECT_EQ(optionTitles(*screen), (std::vector<std::string>{"Switch to channel", "Record", "Set reminder", "Share"}));
  EXPECT_TRUE(screen->shareButton()->isHidden()) << "sharing is the Share option, not a button of its own";

  press("Record");
  ASSERT_TRUE(waitFor([&] { return overlayIs(ProgressOverlayState::success); })) << explain("not saved");
  EXPECT_EQ(ProgressOverlay::sharedView()->status(), "Saved");
  ASSERT_TRUE(waitFor([&] { return optionTitles(*screen)[1] == "Delete recording"; })) << explain("options not rebuilt");
  EXPECT_EQ(events, std::vector<long>{2});

  events.clear();
  press("Set reminder");
  ASSERT_TRUE(waitFor([&] { return optionTitles(*screen)[2] == "Remove reminder"; })) << explain("no reminder");
  EXPECT_EQ(events, (std::vector<long>{2, 34}));
  EXPECT_EQ(alertTitle(), "");
}

// "Next" pressed again while the programme a step landed on still loads
// goes on from that one: two presses, two programmes on. A step that lands
// after a recommendation was picked leaves the picked programme shown.
TEST_F(ContentOptionsScreen, AStepGoesOnFromWhereTheLastLandedAndALateOneLeavesAPickedRecommendation) {
  const long long id = programme(screenNowMs() + 20 * kScreenHourMs, screenNowMs() + 26 * kScreenHourMs, plainFuture);
  auto screen = open(Any(id), Any(), 1);
  const auto first = screen->contentObject().getObject<KLProgram>();
  ASSERT_TRUE(first);
  // The two programmes after it on its channel, as the middleware has them.
  const long long startMs = static_cast<long long>(first->startDate().timeIntervalSince1970() * 1000);
  std::vector<std::string> following;
  for (const auto& p : sim::ChannelCatalogue::shared().programmes(first->channelId().intValue(), startMs, startMs + 12 * kScreenHourMs)) {
    const auto programmeId = std::to_string(p["id"].get<long long>());
    if (programmeId != std::to_string(id) && p["start"].get<long long>() > startMs) following.push_back(programmeId);
  }
  ASSERT_GE(following.size(), 4u);
  auto shownId = [&] {
    auto shown = screen->contentObject().getObject<KLProgram>();
    return shown ? shown->id().stringValue() : std::string();
  };

  // Pressed twice at once, before the first step's lookup lands: the
  // programme between is never offered (a tap on its options would act on
  // a programme about to be replaced).
  screen->showNext(nullptr);
  screen->showNext(nullptr);
  bool offeredBetween = false;
  ASSERT_TRUE(waitFor([&] {
    offeredBetween |= shownId() == following[0] || screen->contentId().stringValue() == following[0];
    return shownId() == following[1];
  })) << explain("two presses did not go two programmes on");
  EXPECT_FALSE(offeredBetween) << "the programme between two steps pressed at once was shown";
  // Pressed again as soon as a step landed, its programme still loading.
  screen->showNext(nullptr);
  ASSERT_TRUE(waitFor([&] { return screen->contentId().stringValue() == following[2]; }))
      << explain("the step did not land on the next programme");
  screen->showNext(nullptr);
  ASSERT_TRUE(waitFor([&] { return shownId() == following[3]; })) << explain("the press after a landing did not go on");
  const auto afterNext = screen->contentObject().getObject<KLProgram>();

  // A step pressed and, before it lands, the first programme picked among the recommendations.
  screen->showNext(nullptr);
  screen->didSelectRecommendationItemById(Any(id));
  ASSERT_TRUE(waitFor([&] {
    return shownId() == std::to_string(id) && !platform::components::ProgressOverlay::isVisible();
  })) << explain("the picked programme is not shown");
  // The step's lookup waits for the same guide as this one: it has landed by its end.
  platform::testing::offMain<bool>([&] { return KLEpgManager::getNextProgramFrom(afterNext, nullptr) != nullptr; });
  driver().settle();
  EXPECT_EQ(screen->contentId().stringValue(), std::to_string(id)) << "the late step replaced the pick";
  EXPECT_EQ(shownId(), std::to_string(id));
}

TEST_F(ContentOptionsScreen, FailuresShowTheirOwnTextOrTheActionsMessage) {
  struct Case {
    const char* option;
    const char* method;
    const char* route;
    sim::Fault fault;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"Record", "POST", "PROGRAM_RECORDING_URL", sim::Fault::withErrorBody(400, 159, "quota"), nullptr},
      {"Record", "POST", "PROGRAM_RECORDING_URL", sim::Fault::withStatus(500), "The recording could not be scheduled."},
      {"Set reminder", "POST", "REMINDERS_PROGRAM_URL", sim::Fault::withErrorBody(400, 9, "exists"),
       "A reminder for this programme already exists."},
      {"Set reminder", "POST", "REMINDERS_PROGRAM_URL", sim::Fault::withStatus(503),
       "This action is not available here."},
  };
  const long long id = programme(screenNowMs() + 30 * kScreenHourMs, screenNowMs() + 40 * kScreenHourMs, plainFuture);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.route);
    auto screen = open(Any(id), Any(), 1);
    sim_.addFault(c.method, c.route, c.fault);
    press(c.option);
    ASSERT_TRUE(waitFor([&] { return !alertTitle().empty(); })) << explain("no alert");
    auto alert = topScreen<ui::AlertController>();
    const std::string message = alert->message().value_or("");
    EXPECT_FALSE(message.empty()) << "never an empty alert";
    if (c.message) {
      EXPECT_EQ(message, c.message);
    }
    EXPECT_FALSE(overlayIs(ProgressOverlayState::spinner));
    EXPECT_TRUE(events.empty()) << "no event after a failure";
    driver().pressAlertButton("OK");
  }
}

// A programme on air on a channel of his line-up that has catch-up but
// records no programmes: "Save as recording" is offered, and pressing it says
// the recording could not be kept; nothing is recorded.
TEST_F(ContentOptionsScreen, KeepRecordingIsOfferedWithCatchupAndARefusalSaysSo) {
  const auto& catalogue = sim::ChannelCatalogue::shared();
  std::set<std::string> lineUp;
  if (auto product = sim::storeCatalogue(sim_).product("pg-live-channels")) {
    for (const auto& item : (*product)["items"]) lineUp.insert(item.value("id", ""));
  }
  std::set<long long> catchup;
  for (const auto& limit : catalogue.timeshiftLimits()) catchup.insert(limit["channelId"].get<long long>());
  const long long now = screenNowMs();
  long long id = 0;
  for (std::size_t i = 0; i < catalogue.channels().size() && !id; ++i) {
    const auto& channel = catalogue.channels()[i];
    const long long channelId = channel["id"].get<long long>();
    if (channel.value("type", "") != "video" || channel.value("programRecordable", true) || !catchup.count(channelId) ||
        !lineUp.count(std::to_string(channelId))) {
      continue;
    }
    for (const auto& p : catalogue.programmes(channelId, now - 2 * kScreenHourMs, now)) {
      const long long end = p["start"].get<long long>() + p["duration"].get<long long>() * 60000;
      if (end > now + 10 * 60000 && !p.value("barred", false) && !p["seriesId"].is_string() && p.value("ageRating", 0) < 12) {
        id = p["id"].get<long long>();
      }
    }
  }
  ASSERT_NE(id, 0) << "no programme on air on a channel with catch-up that records none";
  auto screen = open(Any(id), Any(), 1);
  const std::string keep = KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_CONTENT_OPTION_SAVE_RECORDING", std::nullopt);
  auto button = std::dynamic_pointer_cast<ui::Button>(driver().findByLabel(keep));
  ASSERT_TRUE(button) << explain("no " + keep);
  // Nothing was recorded: the option says what it makes, not what it keeps.
  EXPECT_EQ(keep, "Save as recording");
  EXPECT_TRUE(button->isEnabled());
  ASSERT_TRUE(driver().tap(button));
  ASSERT_TRUE(waitFor([&] { return !alertTitle().empty(); })) << explain("no alert");
  EXPECT_EQ(topScreen<ui::AlertController>()->message().value_or(""),
            KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_CONTENT_OPTION_RECORD_ERROR", std::nullopt));
  EXPECT_FALSE(KLRecordingManager::getRecordingByProgramId(Any(id), nullptr));
  EXPECT_TRUE(events.empty()) << "no event after a refusal";
  driver().pressAlertButton("OK");
}

// An episode of a recorded series, recorded whole: its screen keeps it as a
// recording of its own, and the middleware is asked for that recording.
TEST_F(ContentOptionsScreen, SaveEpisodeKeepsTheShownEpisodeOfItsSeries) {
  std::shared_ptr<KLRecording> episode;
  for (const auto& r : KLRecordingManager::getRecordings()) {
    if (r->seriesUid() && r->isFullyRecorded()) episode = r;
  }
  ASSERT_TRUE(episode) << "the household has an episode recorded whole";
  const std::string id = *episode->id();
  const Any channel = episode->channelId();
  auto screen = open(Any(), Any(id), 3);
  std::string save;
  for (const auto& option : menuOf(*screen)->contentOptions()) {
    if (option->type() == KLContentOptionActionTypeSaveEpisode) save = option->title().value_or("");
  }
  ASSERT_FALSE(save.empty()) << explain("no Save episode");
  auto button = std::dynamic_pointer_cast<ui::Button>(driver().findByLabel(save));
  ASSERT_TRUE(button && button->isEnabled()) << explain(save + " is not offered");
  ASSERT_TRUE(driver().tap(button));
  ASSERT_TRUE(waitFor([&] { return overlayIs(ProgressOverlayState::success) || !alertTitle().empty(); }))
      << explain("no outcome");
  ASSERT_TRUE(alertTitle().empty()) << topScreen<ui::AlertController>()->message().value_or("");
  const auto asked = sim_.requestsTo("ADOPT_SERIES_EPISODE_RECORDING_URL");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].body.find("recording_id=" + id), std::string::npos) << asked[0].body;
  // The middleware keeps it apart from its series now.
  auto kept = sim::recordingCatalogueOf(sim_)->recording(1001, id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->value("recordingType", ""), "EPG");
  const auto series = sim::recordingCatalogueOf(sim_)->series(1001, *episode->seriesUid(), channel.intValue());
  ASSERT_EQ(series.size(), 1u);
  for (const auto& e : series[0]["episodes"]) EXPECT_NE(e.value("idRecording", ""), id);
  EXPECT_EQ(events, std::vector<long>{2});
}

// Deleting the recording that plays behind the screen: the list hears of it
// first (event 2), then the player gives way to live TV on its channel (25).
TEST_F(ContentOptionsScreen, DeletingTheRecordingThatPlaysTellsTheListsBeforeLiveTakesOver) {
  struct FilmPlayerDouble : PresenterDouble {
    bool isFilmPlayer() const override { return true; }
  };
  presenter = std::make_shared<FilmPlayerDouble>();
  KLEventManager::listenForEvent(KLEventRecordingRemovedSwitchToLiveChannel, this, [this](const auto&) {
    events.push_back(25);
    current = KLChannelManager::sharedInstance().currentChannelId();
  });
  std::shared_ptr<KLRecording> recording;
  for (const auto& r : KLRecordingManager::getRecordings()) {
    if (!r->seriesUid() && r->title() != std::optional<std::string>("Instant recording")) recording = r;
  }
  ASSERT_TRUE(recording);
  const std::string id = *recording->id();
  auto screen = open(Any(), Any(id), 3);
  std::string remove;
  for (const auto& option : menuOf(*screen)->contentOptions()) {
    if (option->type() == KLContentOptionActionTypeDeleteRecording) remove = option->title().value_or("");
  }
  ASSERT_FALSE(remove.empty()) << explain("no Delete recording");
  press(remove);
  ASSERT_TRUE(waitFor([&] { return events.size() >= 2; })) << explain("no events") << events.size();
  EXPECT_EQ(events, (std::vector<long>{2, 25}));
  EXPECT_EQ(current.stringValue(), recording->channelId().stringValue()) << "live TV on the recording's channel";
  EXPECT_FALSE(sim::recordingCatalogueOf(sim_)->recording(1001, id));
  EXPECT_FALSE(container->dismissed.empty()) << "the screen closed";
}

class DestroyedOnProbe : public ui::View {
 public:
  // 0 while it lives, then 1 on the main thread, 2 elsewhere.
  explicit DestroyedOnProbe(std::shared_ptr<std::atomic<int>> where) : where_(std::move(where)) {}
  ~DestroyedOnProbe() override { *where_ = platform::dispatch::isMainThread() ? 1 : 2; }

 private:
  std::shared_ptr<std::atomic<int>> where_;
};

// Record pressed, then the screen closed while the middleware is asked: the
// change still reports. My Content is told (event 2) and the kept
// recordings are read again, so the new recording is in them; only then is
// the screen let go, on the main queue.
TEST_F(ContentOptionsScreen, AScreenClosedWhileItsRecordingIsAskedStillTellsMyContent) {
  const long long id = programme(screenNowMs() + 30 * kScreenHourMs, screenNowMs() + 40 * kScreenHourMs, plainFuture);
  auto where = std::make_shared<std::atomic<int>>(0);
  std::weak_ptr<KLContentOptionsViewController> weak;
  auto recorded = [id] {
    for (const auto& r : KLRecordingManager::getRecordings()) {
      if (r->programId().stringValue() == std::to_string(id)) return true;
    }
    return false;
  };
  {
    auto screen = open(Any(id), Any(), 1);
    weak = screen;
    screen->view()->addSubview(std::make_shared<DestroyedOnProbe>(where));
    ASSERT_FALSE(recorded()) << "the kept recordings are read before the press";
    sim_.addFault("POST", "PROGRAM_RECORDING_URL", sim::Fault::delayed(std::chrono::seconds(2)));
    press("Record");
  }
  // The person leaves while the middleware is asked.
  window()->setRootViewController(std::make_shared<ui::ViewController>());
  EXPECT_FALSE(weak.expired()) << "the change let go of its screen before its report";
  ASSERT_TRUE(waitFor([&] { return !events.empty(); })) << "My Content was never told";
  EXPECT_EQ(events, std::vector<long>{2});
  EXPECT_EQ(ProgressOverlay::sharedView()->status(), "Saved");
  EXPECT_TRUE(recorded()) << "the kept recordings were not read again";
  ASSERT_TRUE(waitFor([&] { return *where != 0; })) << "the screen was never let go";
  EXPECT_EQ(*where, 1) << "destroyed off the main queue";
  EXPECT_EQ(alertTitle(), "");
}

// The same for a film's favourite: the store's answer reaches a screen
// closed while it was asked, and the lists hear of the change (event 1).
TEST_F(ContentOptionsScreen, AFilmClosedBeforeTheStoreAnswersItsFavouriteStillTellsTheLists) {
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this, [this](const auto&) { events.push_back(1); });
  auto& store = sim::storeCatalogue(sim_);
  for (const auto& group : store.favourites(1001)) store.removeFavourite(1001, group);
  std::weak_ptr<KLContentOptionsViewController> weak;
  {
    auto screen = open(Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2);
    weak = screen;
    std::string mark;
    for (const auto& option : menuOf(*screen)->contentOptions()) {
      if (option->type() == KLContentOptionActionTypeMarkFavourite) mark = option->title().value_or("");
    }
    ASSERT_FALSE(mark.empty()) << explain("no favourite option");
    sim_.addFault("POST", "USER_FAVORITE_PRODUCTS_URL", sim::Fault::delayed(std::chrono::seconds(2)));
    events.clear();
    press(mark);
  }
  window()->setRootViewController(std::make_shared<ui::ViewController>());
  ASSERT_TRUE(waitFor([&] { return !events.empty(); })) << "the lists were never told";
  EXPECT_EQ(events, std::vector<long>{1});
  EXPECT_FALSE(store.favourites(1001).empty()) << "the favourite was not sent";
  EXPECT_EQ(ProgressOverlay::sharedView()->status(), "Saved");
  ASSERT_TRUE(waitFor([&] { return weak.expired(); })) << "the screen was never let go";
}

// A film that is a favourite offers its removal, and the removal reaches the
// middleware: the favourite's own purchase group is sent, though the product
// the store finds for the film carries no favourite mark of its own.
TEST_F(ContentOptionsScreen, AFavouriteFilmIsRemovedFromTheFavourites) {
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this, [this](const auto&) { events.push_back(1); });
  auto& store = sim::storeCatalogue(sim_);
  for (const auto& group : store.favourites(1001)) store.removeFavourite(1001, group);
  ASSERT_TRUE(store.addFavourite(1001, "pg-film-5000"));
  auto screen = open(Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2);
  const auto titles = optionTitles(*screen);
  ASSERT_NE(std::find(titles.begin(), titles.end(), "Remove from favourites"), titles.end()) << explain("no removal");
  events.clear();
  press("Remove from favourites");
  ASSERT_TRUE(waitFor([&] { return !events.empty() || !alertTitle().empty(); })) << explain("no answer");
  EXPECT_EQ(alertTitle(), "");
  EXPECT_EQ(events, std::vector<long>{1});
  EXPECT_TRUE(store.favourites(1001).empty()) << "the removal was not sent";
  EXPECT_EQ(ProgressOverlay::sharedView()->status(), "Removed");
}

// What the person did shows on the screen they are on: the first option
// list after the store's answer already reads the other way round (it was
// built from the favourites kept from before the change, so it turned over
// only when the film was opened again).
TEST_F(ContentOptionsScreen, AFavouriteAddedOrRemovedTurnsItsOptionOverAtOnce) {
  KLEventManager::listenForEvent(KLEventFavouritesRefreshed, this, [this](const auto&) { events.push_back(1); });
  auto& store = sim::storeCatalogue(sim_);
  for (const auto& group : store.favourites(1001)) store.removeFavourite(1001, group);
  auto screen = open(Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2);
  const std::string add = "Add to favourites";
  const std::string remove = "Remove from favourites";
  auto offers = [&](const std::string& title) {
    const auto titles = optionTitles(*screen);
    return std::find(titles.begin(), titles.end(), title) != titles.end();
  };
  ASSERT_TRUE(offers(add)) << explain("no " + add);

  struct Step {
    std::string pressed, turnedTo, status;
    bool listed;
  };
  for (const auto& step : {Step{add, remove, "Saved", true}, Step{remove, add, "Removed", false}}) {
    SCOPED_TRACE(step.pressed);
    const KLContentOptions before = menuOf(*screen)->contentOptions();
    events.clear();
    press(step.pressed);
    // The first list the menu gets after the press.
    ASSERT_TRUE(waitFor([&] { return menuOf(*screen)->contentOptions() != before; })) << explain("options not rebuilt");
    ASSERT_TRUE(offers(step.turnedTo)) << explain("still offers " + step.pressed);
    EXPECT_FALSE(offers(step.pressed));
    EXPECT_EQ(!store.favourites(1001).empty(), step.listed) << "the middleware was not told";
    EXPECT_EQ(ProgressOverlay::sharedView()->status(), step.status);
    EXPECT_NE(std::find(events.begin(), events.end(), 1), events.end()) << "the lists were not told (event 1)";
    EXPECT_EQ(alertTitle(), "");
  }
}

TEST_F(ContentOptionsScreen, WatchingGoesToThePresenterOrSaysItCannot) {
  const long long now = screenNowMs();
  const long long id = programme(now - kScreenHourMs / 2, now, [&](const auto& p) {
    return !p.value("barred", false) && p.value("ageRating", 0) < 12 &&
           p["start"].template get<long long>() + p["duration"].template get<long long>() * 60000 > now + 120000;
  });
  presenter->answers = false;
  auto screen = open(Any(id), Any(), 1);
  press("Watch live");
  EXPECT_TRUE(overlayIs(ProgressOverlayState::error));
  EXPECT_TRUE(container->dismissed.empty()) << "the screen stays open";
  presenter->answers = true;
  press("Watch live");
  ASSERT_EQ(presenter->calls.size(), 1u);
  EXPECT_EQ(presenter->calls[0].rfind("watchLive ", 0), 0u);
  ASSERT_EQ(container->dismissed.size(), 1u) << "closed before the hand-over";
}

TEST_F(ContentOptionsScreen, ATrailerIsWatchedOverTheFilmsDetails) {
  const auto& film = sim::FilmCatalogue::films().at(2);
  auto screen = open(Any(film.movieId), Any(), 2);
  ASSERT_TRUE(waitFor([&] {
    const auto titles = optionTitles(*screen);
    return std::find(titles.begin(), titles.end(), "Trailer") != titles.end();
  })) << explain("no trailer option");
  press("Trailer");
  EXPECT_EQ(presenter->calls, std::vector<std::string>{"watchTrailer " + std::to_string(film.movieId)});
  EXPECT_TRUE(container->dismissed.empty()) << "the details stay, so leaving the trailer comes back to them";
}

TEST_F(ContentOptionsScreen, RecordingsStepWithWrapAndPastADeletedOne) {
  auto recordings = KLRecordingManager::getRecordings();
  // The oldest, an earlier season's episode whose programme has left the
  // guide, is titled by its channel: the three after it are stepped through.
  ASSERT_GE(recordings.size(), 4u) << "the household has recordings";
  recordings.erase(recordings.begin());
  platform::base::Array items;
  for (std::size_t i = 0; i < 3; ++i) items.push_back(Any::object(recordings[i]));
  KLUserStorage::cacheCurrentCategoryItems(Any(items));
  auto screen = open(Any(), Any(*recordings[0]->id()), 3);
  EXPECT_EQ(screen->titleLabel()->text(), recordings[0]->title());
  screen->showPrevious(nullptr);
  EXPECT_EQ(screen->contentUid(), recordings[2]->id()) << "previous from the first wraps to the last";
  screen->showNext(nullptr);
  EXPECT_EQ(screen->contentUid(), recordings[0]->id()) << "next from the last wraps to the first";
  screen->showNext(nullptr);
  EXPECT_EQ(screen->contentUid(), recordings[1]->id());
  // The shown one leaves the list: next is the one now at its old index.
  platform::base::Array shorter{items[0], items[2]};
  screen->setCategoryItems(shorter);
  screen->showNext(nullptr);
  EXPECT_EQ(screen->contentUid(), recordings[2]->id());
  ASSERT_TRUE(waitFor([&] { return screen->titleLabel()->text() == recordings[2]->title(); })) << explain("not loaded");
}

TEST_F(ContentOptionsScreen, FlingPayloadsAndRefusals) {
  const long long now = screenNowMs();
  const long long id = programme(now - kScreenHourMs / 2, now, [&](const auto& p) {
    return !p.value("barred", false) && p.value("ageRating", 0) < 12 &&
           p["start"].template get<long long>() + p["duration"].template get<long long>() * 60000 > now + 120000;
  });
  auto screen = open(Any(id), Any(), 1);
  auto program = screen->contentObject().getObject<KLProgram>();
  ASSERT_TRUE(program);

  // Fling off in the theme: nothing opens and the completion is not called.
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 0}}, true);
  bool completed = false;
  screen->showFlingViewWithCompletion([&] { completed = true; });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(screen->flingView());
  KLThemeManager::sharedInstance().parseAndUpdateConfigData(platform::base::Dictionary{{"feature-fling", 1}}, true);
  screen->showFlingViewWithCompletion([&] { completed = true; });
  ASSERT_TRUE(waitFor([&] { return completed; }));
  EXPECT_TRUE(screen->flingView()) << explain("the picker opens for a programme on air");

  // The payload the picker asks for at a device's choice, on the main queue:
  // the channel's stream was read before the picker opened, so even with
  // nothing kept it asks the middleware nothing.
  KLCacheManager::sharedInstance().clearCache();
  const auto asked = sim_.requestsTo("CHANNELS_LIST_URL").size();
  platform::testing::LogCapture log;
  auto data = screen->getFlingData();
  EXPECT_TRUE(log.contains("Message: \n" + data->description() + "\n\n")) << "the payload is logged as it describes itself";
  EXPECT_EQ(sim_.requestsTo("CHANNELS_LIST_URL").size(), asked) << "the channel list was read on the main queue";
  EXPECT_EQ(data->contentId, program->channelId());
  EXPECT_EQ(data->contentType, 1u);
  EXPECT_EQ(data->title, program->title());
  EXPECT_EQ(data->seekPosition, 0);
  ASSERT_TRUE(data->contentSourceUrl) << "the channel's first mobile resource";
  screen->closeFlingView();
  EXPECT_FALSE(screen->flingView());
}

// What casting a film or a recording must know first (is the film's media
// bought, is the recording's channel locked) may wait for the middleware:
// with that answer held, the screen goes on answering the person, and once
// it comes the picker opens; a screen left meanwhile hears nothing.
TEST_F(ContentOptionsScreen, CastingChecksWaitForTheMiddlewareOffTheMainQueue) {
  struct Case {
    const char* name;
    const char* route;
    bool leave;
  };
  const Case cases[] = {
      {"film", "PURCHASE_SUBSCRIPTION_URL", false},
      {"recording", "CHANNELS_LIST_URL", false},
      {"recording left", "CHANNELS_LIST_URL", true},
  };
  const auto recordings = KLRecordingManager::getRecordings();
  ASSERT_FALSE(recordings.empty());
  // A free film for all ages: the household may watch it, so it may be cast.
  long long freeFilm = 0;
  for (const auto& f : sim::FilmCatalogue::films()) {
    if (f.isFree() && f.ageRating < 12) {
      freeFilm = f.movieId;
      break;
    }
  }
  ASSERT_NE(freeFilm, 0);
  // A request left waiting for long fails the case rather than the run.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.REQUEST_TIMEOUT", 20}}, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool film = std::string(c.name) == "film";
    auto screen = film ? open(Any(freeFilm), Any(), 2)
                       : open(Any(), Any(*recordings[0]->id()), 3);
    KLCacheManager::sharedInstance().clearCache();
    auto gate = std::make_shared<sim::FaultGate>();
    const std::size_t before = sim_.hitCount(c.route);
    sim_.addFault("GET", c.route, sim::Fault::heldAt(gate));
    bool completed = false;
    screen->showFlingViewWithCompletion([&] { completed = true; });
    bool mainRan = false;
    platform::dispatch::main()->async([&] { mainRan = true; });
    ASSERT_TRUE(waitFor([&] { return mainRan && sim_.hitCount(c.route) > before; }, 5))
        << explain("the main queue waited for the middleware");
    EXPECT_FALSE(gate->isOpen());
    EXPECT_FALSE(topScreen<ui::AlertController>()) << "decided before the middleware answered";
    EXPECT_FALSE(screen->flingView());
    std::weak_ptr<KLContentOptionsViewController> weak = screen;
    if (c.leave) {
      screen.reset();
      window()->setRootViewController(std::make_shared<ui::ViewController>());
      EXPECT_TRUE(weak.expired()) << "the worker kept the screen it was left";
    }
    gate->open();
    if (c.leave) {
      ASSERT_TRUE(waitFor([&] { return sim_.requestsTo(c.route).back().status != 0; })) << "never answered";
      platform::testing::offMain<bool>([] { return KLChannelManager::getAllChannelsWithError(nullptr).has_value(); });
      driver().settle();
      EXPECT_FALSE(completed) << "a screen left heard the answer";
      EXPECT_FALSE(topScreen<ui::AlertController>());
    } else {
      ASSERT_TRUE(waitFor([&] { return completed; })) << explain("no outcome after the answer");
      driver().settle();
      // The film is free and the recording's channel not locked.
      EXPECT_TRUE(screen->flingView()) << explain("the picker did not open");
      EXPECT_FALSE(topScreen<ui::AlertController>());
      screen->closeFlingView();
    }
    sim_.clearFaults();
  }
}

// Mends a person meets on the screen: a film handed over as an unlocked
// record offers its options; a reminder's programme is cast as a
// programme.
TEST_F(ContentOptionsScreen, AnUnlockedFilmRecordOffersItsOptionsAndARemindersProgrammeCasts) {
  // A film handed over as its record, as the film lists open it.
  const auto& film = sim::FilmCatalogue::films().at(0);
  auto content = platform::testing::offMain<std::shared_ptr<KOLContent>>([&]() -> std::shared_ptr<KOLContent> {
    auto movie = KLMovieManager::getMovieById(std::to_string(film.movieId), nullptr);
    if (!movie || !movie->contentInfo()) return nullptr;
    auto media = KOLSdk::sharedInstance().store()->syncContentMediasForContentInfo(*movie->contentInfo(), nullptr);
    return KOLContent::initWithContentInfo(movie->contentInfo(), media ? KLContentProtocol::ContentMediaItems(
                                                                              media->begin(), media->end())
                                                                        : KLContentProtocol::ContentMediaItems());
  });
  ASSERT_TRUE(content);
  ASSERT_FALSE(content->isParentallyLocked());
  container = std::make_shared<shelltest::ContainerDouble>();
  auto filmScreen = std::dynamic_pointer_cast<KLContentOptionsViewController>(
      ui::ClassRegistry::makeViewController("KLContentOptionsMovieViewController"));
  ASSERT_TRUE(filmScreen);
  filmScreen->setDelegate(container);
  filmScreen->setActionDelegate(presenter);
  filmScreen->setContent(Any::object(content), Any(), 2, platform::base::Array{Any::object(content)});
  show(filmScreen);
  ASSERT_TRUE(waitFor([&] { return !optionTitles(*filmScreen).empty(); })) << explain("an unlocked film offered nothing");
  const auto titles = optionTitles(*filmScreen);
  for (const char* expected : {"Share", "Trailer"}) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), expected), titles.end()) << expected;
  }

  // A reminder's programme on air: sent to a television as a programme of its channel.
  const long long now = screenNowMs();
  const long long id = programme(now - kScreenHourMs / 2, now, [&](const auto& p) {
    return !p.value("barred", false) && p.value("ageRating", 0) < 12 &&
           p["start"].template get<long long>() + p["duration"].template get<long long>() * 60000 > now + 120000;
  });
  auto reminderScreen = open(Any(id), Any(), 4);
  auto program = reminderScreen->contentObject().getObject<KLProgram>();
  ASSERT_TRUE(program) << explain("the reminder's programme is not shown");
  bool completed = false;
  reminderScreen->showFlingViewWithCompletion([&] { completed = true; });
  ASSERT_TRUE(waitFor([&] { return completed; }));
  ASSERT_TRUE(reminderScreen->flingView()) << explain("no picker for a reminder's programme on air");
  auto data = reminderScreen->getFlingData();
  EXPECT_EQ(data->contentType, 1u);
  EXPECT_EQ(data->contentId, program->channelId());
  EXPECT_EQ(data->title, program->title());
  EXPECT_TRUE(data->contentSourceUrl) << "the channel's stream";
  reminderScreen->closeFlingView();
}

// A film opened by its id is looked up by its id on every showing (back
// from a screen it presented, the parental events), keeping its strip.
TEST_F(ContentOptionsScreen, AFilmOpenedByIdReloadsByItsIdAndKeepsItsStrip) {
  const auto& film = sim::FilmCatalogue::films().at(0);
  auto screen = open(Any(film.movieId), Any(), 2);
  ASSERT_TRUE(waitFor([&] { return !screen->recommendationsView()->isHidden(); })) << explain("no strip");
  ASSERT_TRUE(screen->content());
  for (const auto event : {KLEventParentalControlUnLocked, KLEventParentalControlLocked}) {
    KLEventManager::postEvent(event);
    driver().settle();
    EXPECT_FALSE(screen->withContent());
    EXPECT_FALSE(screen->recommendationsView()->isHidden()) << explain("the strip went");
  }
  ASSERT_TRUE(waitFor([&] { return !optionTitles(*screen).empty(); })) << explain("no options after the reload");
  EXPECT_EQ(screen->titleLabel()->text().value_or(""), film.title);
  EXPECT_TRUE(screen->shareButton()->isHidden()) << "sharing is the Share option, not a button of its own";
}

// A film opened by id from a list of several keeps both steps: it has no
// position in the list, and the list wraps.
TEST_F(ContentOptionsScreen, AFilmOpenedByIdFromAListOffersBothSteps) {
  container = std::make_shared<shelltest::ContainerDouble>();
  auto screen = std::dynamic_pointer_cast<KLContentOptionsViewController>(
      ui::ClassRegistry::makeViewController("KLContentOptionsViewController"));
  ASSERT_TRUE(screen);
  screen->setDelegate(container);
  screen->setActionDelegate(presenter);
  platform::base::Array films;
  for (std::size_t i = 0; i < 3; ++i) films.push_back(Any(sim::FilmCatalogue::films().at(i).movieId));
  screen->setCategoryItems(films);
  screen->setContentId(Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2);
  show(screen);
  ASSERT_TRUE(waitFor([&] { return !optionTitles(*screen).empty(); })) << explain("no options");
  driver().settle();
  EXPECT_FALSE(screen->previousButton()->isHidden()) << explain("no previous step");
  EXPECT_FALSE(screen->nextButton()->isHidden()) << explain("no next step");
}

// The store's variants lookup that fails says so, as a film not found does.
// A film opened by id: its cover in the screen's poster, beside the buttons;
// the menu is handed no picture, so its own shows the default one (not the
// cover of a film shown before).
TEST_F(ContentOptionsScreen, AFilmOpenedByIdShowsItsCoverInThePosterBesideTheButtons) {
  const auto vod = KLImageHelper::getImageForKey("defaultImageVod");
  ASSERT_TRUE(vod);
  for (const bool tablet : {false, true}) {
    SCOPED_TRACE(tablet ? "tablet" : "phone");
    use(tablet ? kVariants[2] : kVariants[0]);
    auto screen = open(Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2);
    ASSERT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
    driver().settle();
    auto poster = screen->posterImageView();
    ASSERT_FALSE(poster->isHidden());
    ASSERT_TRUE(poster->image()) << explain("no cover");
    EXPECT_NE(poster->image()->data(), vod->data()) << "the film's cover, not the default picture";
    auto menu = screen->vodActionMenuView();
    ASSERT_TRUE(menu && menu->imageView()->contentImage()->image());
    EXPECT_EQ(menu->imageView()->contentImage()->image()->data(), vod->data());
    EXPECT_TRUE(menu->imageView()->isHidden()) << "one poster on the screen";
    const ui::Rect posterFrame = poster->convertRectToView(poster->bounds(), window().get());
    ASSERT_FALSE(menu->optionsView()->subviews().empty());
    for (const auto& button : menu->optionsView()->subviews()) {
      const ui::Rect frame = button->convertRectToView(button->bounds(), window().get());
      EXPECT_FALSE(frame.intersects(posterFrame)) << explain("a button under the poster");
    }
  }
}

// On the phone with a screen notch the views by the sides move clear of it
// once the screen has appeared, by its kind, and a later appearance moves
// nothing further; on another phone of the same size nothing moves.
TEST_F(ContentOptionsScreen, OnTheNotchedPhoneTheSideViewsMoveClearOfTheNotch) {
  const auto recordings = KLRecordingManager::getRecordings();
  ASSERT_FALSE(recordings.empty());
  const long long programmeId =
      programme(screenNowMs() + 20 * kScreenHourMs, screenNowMs() + 26 * kScreenHourMs, plainFuture);
  struct Kind {
    const char* name;
    Any id;
    Any uid;
    std::uint64_t type;
  };
  const std::vector<Kind> kinds = {{"programme", Any(programmeId), Any(), 1},
                                   {"recording", Any(), Any(*recordings.back()->id()), 3},
                                   {"film", Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2},
                                   {"reminder", Any(programmeId), Any(), 4}};
  for (const bool notch : {true, false}) {
    for (const auto& kind : kinds) {
      for (const bool rtl : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (rtl ? " rtl" : " ltr") + (notch ? " notch" : " no notch"));
        use(kVariants[rtl ? 1 : 0]);
        ui::Screen::mainScreen().setBoundsSize({812, 375});
        ui::Screen::mainScreen().setScale(notch ? 3 : 2);
        ASSERT_EQ(Util::isPhoneX(), notch);
        auto screen = open(kind.id, kind.uid, kind.type);
        ASSERT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
        driver().settle();
        if (notch && !rtl) keepPicture(std::string("content-options-notch-") + kind.name + "-ltr");
        if (notch && rtl) keepPicture(std::string("content-options-notch-") + kind.name + "-rtl");
        const double W = 812;
        // Where the side views stand, read from the leading edge.
        auto lead = [&](const std::shared_ptr<ui::View>& v) {
          const ui::Rect f = v->convertRectToView(v->bounds(), window().get());
          return rtl ? W - f.origin.x - f.size.width : f.origin.x;
        };
        auto frames = [&] {
          return std::vector<double>{lead(screen->previousButton()),      lead(screen->nextButton()),
                                     lead(screen->menuContainerView()),   lead(screen->channelMetaBackgroundView()),
                                     lead(screen->recommendationsView()), lead(screen->posterImageView()),
                                     lead(screen->descriptionTextView()), screen->descriptionTextView()->frame().size.width};
        };
        const auto shown = frames();
        const bool side = notch && (kind.type == 1 || kind.type == 3);
        const bool film = notch && kind.type == 2;
        EXPECT_EQ(shown[0], side ? 28 : 4) << "previous";
        EXPECT_EQ(shown[1], W - 40 - (side ? 28 : 4)) << "next";
        if (kind.type != 2) {
          EXPECT_EQ(shown[2], shown[5] - (side ? 24 : 0)) << "the menu against the poster";
          EXPECT_EQ(shown[3], shown[5] + (side ? 24 : 0)) << "the channel strip against the poster";
        } else {
          EXPECT_EQ(shown[5], 48 + (film ? 26 : 0)) << "the poster";
          EXPECT_EQ(shown[4], 48 + (film ? 24 : 0)) << "the recommendations";
          EXPECT_EQ(shown[6], lead(screen->titleLabel()) + (film ? 24 : 0));
          EXPECT_EQ(shown[7], screen->titleLabel()->frame().size.width - (film ? 48 : 0))
              << "the description moves in with the title's column";
        }
        // Shown again (back from a screen it presented): no further move.
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        driver().settle();
        EXPECT_EQ(frames(), shown);
      }
    }
  }
}

TEST_F(ContentOptionsScreen, AFailedVariantsLookupSaysTheDataCouldNotBeLoaded) {
  const auto& film = sim::FilmCatalogue::films().at(0);
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTIONS_URL", sim::Fault::withStatus(500).everyTime());
  sim_.addFault("GET", "PURCHASE_SUBSCRIPTION_URL", sim::Fault::withStatus(500).everyTime());
  KLCacheManager::sharedInstance().clearCache();
  auto screen = showFilmById(Any(film.movieId));
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return !alertTitle().empty(); })) << explain("no alert");
  EXPECT_EQ(topScreen<ui::AlertController>()->message().value_or(""), "Could not load content data!");
  EXPECT_FALSE(overlayIs(ProgressOverlayState::spinner));
}

// A film id the middleware does not know: the alert, and no action menu
// for a film that never came.
TEST_F(ContentOptionsScreen, AnUnknownFilmSaysSoAndOffersNoMenu) {
  auto screen = showFilmById(Any(987654321LL));
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return !alertTitle().empty(); })) << explain("no alert");
  EXPECT_EQ(topScreen<ui::AlertController>()->message().value_or(""), "Could not load content data!");
  EXPECT_FALSE(screen->vodActionMenuView()) << explain("a menu for no film");
}

// A view that notes the thread it is destroyed on.

// Closed while its loader waits for the middleware, the screen and its views
// go on the main queue, never on the loader's thread.
TEST_F(ContentOptionsScreen, ClosedDuringItsLookupsItIsDestroyedOnTheMainQueue) {
  // The film's option list asks for the favourites: that answer is slow.
  const char* slowRoute = "USER_FAVORITE_PRODUCTS_URL";
  KLCacheManager::sharedInstance().clearCache();
  const std::size_t before = sim_.hitCount(slowRoute);
  sim_.addFault("GET", slowRoute, sim::Fault::delayed(std::chrono::milliseconds(1500)));
  auto where = std::make_shared<std::atomic<int>>(0);
  std::weak_ptr<ui::View> probe;
  {
    container = std::make_shared<shelltest::ContainerDouble>();
    auto screen = std::dynamic_pointer_cast<KLContentOptionsViewController>(
        ui::ClassRegistry::makeViewController("KLContentOptionsViewController"));
    ASSERT_TRUE(screen);
    screen->setDelegate(container);
    screen->setActionDelegate(presenter);
    screen->setContentId(Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2);
    show(screen);
    auto view = std::make_shared<DestroyedOnProbe>(where);
    screen->view()->addSubview(view);
    probe = view;
    ASSERT_TRUE(waitFor([&] { return sim_.hitCount(slowRoute) > before; })) << explain("the lookup never came");
    // The person closes it while the lookup waits.
    window()->setRootViewController(std::make_shared<ui::ViewController>());
  }
  ASSERT_TRUE(waitFor([&] { return *where != 0; })) << "the screen was never destroyed";
  EXPECT_EQ(*where, 1) << "destroyed off the main queue";
  EXPECT_TRUE(probe.expired());
}

#ifdef LUMIDOR_TESTS_DRAW
// Each kind (a programme to come, a recording, a film) on phone
// and tablet, in both directions: every option's title and the screen's
// texts have ink where they lie.
// LUMIDOR_UPDATE_DOC_PICTURES=1 refreshes the picture docs/UI.md shows.
TEST_F(ContentOptionsScreen, ItsPicturesShowEveryOptionsText) {
  struct Kind {
    const char* name;
    Any id;
    Any uid;
    std::uint64_t type;
  };
  const auto recordings = KLRecordingManager::getRecordings();
  ASSERT_FALSE(recordings.empty());
  const std::vector<Kind> kinds = {
      {"programme", Any(programme(screenNowMs() + 20 * kScreenHourMs, screenNowMs() + 26 * kScreenHourMs, plainFuture)),
       Any(), 1},
      {"recording", Any(), Any(*recordings[0]->id()), 3},
      {"film", Any(sim::FilmCatalogue::films().at(0).movieId), Any(), 2},
  };
  for (const auto& kind : kinds) {
    for (const auto& variant : kVariants) {
      SCOPED_TRACE(std::string(kind.name) + " " + variant.name);
      use(variant);
      auto screen = open(kind.id, kind.uid, kind.type);
      EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
      waitFor([&] { return !screen->recommendationsView()->isHidden() && screen->recommendationsView()->collectionView(); }, 10);
      EXPECT_TRUE(platform::dispatch::runMainUntil([] { return KLImageHelper::loadsInFlight() == 0; }, 120));
      driver().settle();
      keepPicture(std::string("content-options-") + kind.name + "-" + variant.name);
      auto picture = platform::render::Renderer().render(*window());
      auto inkOf = [&](const std::shared_ptr<ui::View>& view) {
        const ui::Rect frame = view->convertRectToView(view->bounds(), window().get());
        return picture.inkIn(frame, picture.colorAt({frame.origin.x + 1, frame.origin.y + 1}).value_or(ui::Color::blackColor()));
      };
      ASSERT_TRUE(menuOf(*screen)) << explain("no action menu");
      for (const auto& button : menuOf(*screen)->optionsView()->subviews()) {
        auto titled = std::dynamic_pointer_cast<ui::Button>(button);
        ASSERT_TRUE(titled);
        EXPECT_GT(inkOf(titled->titleLabel()), 20) << titled->currentTitle().value_or("");
        const ui::Rect frame = titled->titleLabel()->convertRectToView(titled->titleLabel()->bounds(), screen->view().get());
        EXPECT_LE(frame.origin.x + frame.size.width, screen->view()->bounds().size.width) << "inside the screen";
      }
      EXPECT_GT(inkOf(screen->titleLabel()), 100);
      if (!screen->subtitleLabel()->text().value_or("").empty()) {
        EXPECT_GT(inkOf(screen->subtitleLabel()), 20);
      }
      if (kind.type == 1 && variant.tablet && !variant.rightToLeft) {
        if (const char* update = std::getenv("LUMIDOR_UPDATE_DOC_PICTURES"); update && *update) {
          ASSERT_TRUE(picture.writePNG(lumidor_test::sourcePath("docs/content-options.png")));
        }
      }
    }
  }
}
#endif

// ---- Formatters, in both directions on phone and tablet ----

class ContentOptionsTexts : public platform::testing::ScreenTest {};

TEST_F(ContentOptionsTexts, SubtitlesDescriptionsAndQualities) {
  for (const auto& variant : kVariants) {
    SCOPED_TRACE(variant.name);
    use(variant);
    const bool rtl = variant.rightToLeft;
    EXPECT_EQ(KLContentOptionsViewController::getSubtitleWithGenres(std::vector<std::string>{"Film", ""}, 5400, 12),
              rtl ? "Age-12 \u00B7 90 min \u00B7 Film" : "Film \u00B7 90 min \u00B7 Age-12");
    EXPECT_EQ(KLContentOptionsViewController::getSubtitleWithGenres(std::vector<std::string>{"Informativni"}, 1800, 0),
              rtl ? "30 min \u00B7 News" : "News \u00B7 30 min");
    // A genre the strings do not know reads as sent, never as its lookup key.
    EXPECT_EQ(KLContentOptionsViewController::getSubtitleWithGenres(std::vector<std::string>{"Western", "Komedija"}, 0, 0),
              rtl ? "Comedy, Western" : "Western, Comedy");
    EXPECT_EQ(KLContentOptionsViewController::getSubtitleWithGenres(std::nullopt, 59, 0), "0 min");
    EXPECT_EQ(KLContentOptionsViewController::getSubtitleWithGenres(std::nullopt, 0, 0), "");
    EXPECT_EQ(KLContentOptionsViewController::getFormattedDescriptionForDescription(std::nullopt, std::nullopt, "").string(),
              rtl ? "/ :Director\n\nDescription\n/" : "Director: /\n\nDescription\n/");
    EXPECT_EQ(KLContentOptionsViewController::getFormattedDescriptionForDescription("Story", std::nullopt, std::nullopt)
                  .string(),
              "Description\nStory");
  }
  EXPECT_EQ(KLContentOptionsViewController::sortedQualities({"hd", "uhd", "sd", "3d", "hd"}),
            (std::vector<std::string>{"sd", "hd", "hd", "3d", "uhd"}));
  // No cycle: sd, hd, then the rest in plain order, however many.
  std::vector<std::string> many;
  for (int i = 0; i < 200; ++i) many.push_back(i % 3 == 0 ? "sd" : i % 3 == 1 ? "hd" : "x" + std::to_string(i % 7));
  const auto sorted = KLContentOptionsViewController::sortedQualities(many);
  EXPECT_EQ(sorted.front(), "sd");
  EXPECT_TRUE(std::is_sorted(sorted.begin() + std::count(sorted.begin(), sorted.end(), std::string("sd")) +
                                 std::count(sorted.begin(), sorted.end(), std::string("hd")),
                             sorted.end()));
}

TEST_F(ContentOptionsTexts, TheDayOfTheTimeLabel) {
  const auto now = platform::base::Clock::currentDate();
  const auto text = KLContentOptionsViewController::timeTextWithStartDate(now, now.dateByAddingTimeInterval(3600));
  EXPECT_EQ(text.rfind("TODAY ", 0), 0u) << text;
  const auto later = KLContentOptionsViewController::timeTextWithStartDate(now.dateByAddingTimeInterval(86400),
                                                                            now.dateByAddingTimeInterval(90000));
  EXPECT_EQ(later.rfind("TOMORROW ", 0), 0u) << later;
  const auto ahead = KLContentOptionsViewController::timeTextWithStartDate(now.dateByAddingTimeInterval(3 * 86400),
                                                                            now.dateByAddingTimeInterval(3 * 86400 + 60));
  EXPECT_EQ(ahead.find("TODAY"), std::string::npos);
}

}  // namespace
}  // namespace lumidor
