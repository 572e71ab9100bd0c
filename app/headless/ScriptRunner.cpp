#include "headless/ScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <utility>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "settings/DebugTableViewController.h"
#include "core/KLEventManager.h"
#include "shell/KLAfterSignIn.h"
#include "core/KLLogger.h"
#include "settings/KOLDebugViewController.h"
#include "core/Util.h"
#include "headless/ScreenActions.h"
#include "headless/StoreActions.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/push/KLMessagingClient.h"
#include "middleware/records/KLMovieInfo.h"
#include "middleware/responses/KLMoviesResponse.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLPurchasedProduct.h"
#include "middleware/records/KLRecording.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUserReminder.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/signin/UserDevice.h"
#include "playback/KLPlayerReminderListView.h"
#include "pipeline/ChannelsApi.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/Promotion.h"
#include "pipeline/PromotionsAPI.h"
#include "model/KLProductProtocol.h"
#include "middleware/rest/CachedDataStore.h"
#include "pipeline/Channel.h"
#include "platform/base/Clock.h"
#include "platform/base/Error.h"
#include "platform/base/FileUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/URLError.h"
#include "platform/net/WorkBudget.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "middleware/records/KLStoreCategory.h"
#include "store/KOLSdk.h"
#include "store/KLPurchaseManager.h"
#include "store/KOLStore.h"

namespace lumidor::headless {
namespace {

namespace dispatch = platform::dispatch;
namespace net = platform::net;
using platform::base::ErrorPtr;

// Where the pictures of the walk go, and the outline of the last one, so a
// step that left the screen as it was adds none.
struct Pictures {
  std::string folder;
  std::string lastOutline;
  std::string lastPath;
  bool lastTold = false;  // the last picture is a told step's own
  std::size_t written = 0;
};

Pictures& pictures() {
  static Pictures state;
  return state;
}

// A screen's words as a file name's part: "My Content" is "my-content".
std::string fileWords(const std::string& words) {
  std::string name;
  for (unsigned char c : words) {
    if (c == '\'') continue;  // "What's On" is "whats-on"
    if (std::isalnum(c)) {
      name += static_cast<char>(std::tolower(c));
    } else if (c >= 0x80) {
      name += static_cast<char>(c);  // a letter of another alphabet stays as it is
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name;
}

// The screen's picture after `step`, when pictures are kept and the screen
// changed since the last one: named by the step's number and the screen it
// shows (`told`, the screen a "say" told, else the kind of screen in front).
// A told step always gets a picture of its own, drawn anew: the outline does
// not hold all a picture shows (a focus frame), so a screen that reads the
// same may look otherwise; the last picture, when no told step's, gives way
// to it.
void pictureAfter(const ScriptStep& step, bool isTold = false, const std::string& told = std::string()) {
  Pictures& state = pictures();
  if (state.folder.empty()) return;
  settleScreen();
  const std::string outline = screenOutline();
  if (outline.empty()) return;
  const std::string screen = told.empty() ? shownScreenName() : fileWords(told);
  char name[160];
  std::snprintf(name, sizeof name, "%03zu-%s.png", step.number, screen.empty() ? "screen" : screen.c_str());
  const std::string path = (std::filesystem::path(state.folder) / name).string();
  const bool same = outline == state.lastOutline;
  if (same && !isTold) return;
  if (same && !state.lastTold && !state.lastPath.empty() && state.lastPath != path) {
    std::error_code ignored;
    std::filesystem::remove(state.lastPath, ignored);
    if (!ignored && state.written > 0) --state.written;
  }
  platform::base::FileUtil::createDirectories(state.folder);
  const std::string failed = screenshot(path);
  if (!failed.empty()) {
    KLLogger::logError("Script: %@", failed);
    return;
  }
  state.lastOutline = outline;
  state.lastPath = path;
  state.lastTold = isTold;
  ++state.written;
}

// The walk as it is told: each "say" is a screen the user met, with how
// long it took to show (from the end of the touch that asked for it to the
// end of the waits for it). A restart carries it over in the environment.
struct Walk {
  using Clock = std::chrono::steady_clock;
  Clock::time_point started = Clock::now();
  Clock::time_point lastTouch = Clock::now();
  std::vector<std::pair<std::string, double>> screens;  // each told line, with how long its screen took
  std::string toldScreen;  // the screen the last "say" named (the words before ": "), or none
  bool listenAtEnd = false;
};

Walk& walk() {
  static Walk state;
  return state;
}

constexpr const char* kWalkSoFar = "LUMIDOR_WALK_SO_FAR";

double secondsSince(Walk::Clock::time_point from) {
  return std::chrono::duration<double>(Walk::Clock::now() - from).count();
}

void takeWalkFromBeforeRestart() {
  const char* kept = std::getenv(kWalkSoFar);
  if (!kept) return;
  std::istringstream in(kept);
  std::string line;
  if (std::getline(in, line) && !line.empty()) {
    walk().started = Walk::Clock::time_point(Walk::Clock::duration(std::strtoll(line.c_str(), nullptr, 10)));
  }
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    walk().screens.emplace_back(line.substr(tab + 1), std::strtod(line.substr(0, tab).c_str(), nullptr));
  }
}

// A step that waits for the screen leaves the touch before it as the one
// the screen answers.
void stepEnded(const ScriptStep& step) {
  static const char* const waits[] = {"wait-for", "wait-gone", "wait-loaded", "wait-share-sheet", "say", "summary", "outline", "screenshot"};
  if (std::find(std::begin(waits), std::end(waits), step.action) == std::end(waits)) walk().lastTouch = Walk::Clock::now();
}

std::string duration(double seconds) {
  char text[32];
  if (seconds < 60) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
  } else {
    std::snprintf(text, sizeof text, "%d min %02d s", static_cast<int>(seconds) / 60, static_cast<int>(seconds) % 60);
  }
  return text;
}

struct Script {
  std::vector<ScriptStep> steps;
  std::size_t next = 0;
  std::function<void(int status)> ended;
  bool resumed = false;  // set once playing began: a later playFrom follows a step that waited

  void end(int status) {
    if (next > 0) pictureAfter(steps[next - 1]);
    if (auto done = std::exchange(ended, nullptr)) done(status);
  }
};
using ScriptPtr = std::shared_ptr<Script>;

void playFrom(const ScriptPtr& script);

std::size_t& restartAt() {
  static std::size_t line = 0;
  return line;
}

// Ends the script with a failure: the message goes to standard error.
void fail(const ScriptPtr& script, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  script->end(1);
}

std::string describe(const ErrorPtr& error) {
  if (!error) return "unknown error";
  return error->localizedDescription() + " (code " + std::to_string(error->code()) + ")";
}

std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

StepLimits& stepLimits() {
  static StepLimits limits;
  return limits;
}

std::string megabytes(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%g MB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

// The bound on what the step that is running may ask of the network: every
// request made while it runs counts against it (its own, and those of work
// it sets off), and once it is passed every one of them fails at once.
std::shared_ptr<net::WorkBudget> startStepBudget(const std::string& action) {
  const StepLimits limits = stepLimits();
  const std::string step = "The step '" + action + "' was stopped: ";
  auto tooManyBytes = platform::base::Error::make(
      platform::base::kURLErrorDomain, net::kURLErrorDataLengthExceedsMaximum,
      step + "its answers passed " + megabytes(limits.bytes) + ", the most one step may bring from the middleware.");
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", limits.seconds);
  auto tooLong = platform::base::Error::make(
      platform::base::kURLErrorDomain, net::kURLErrorTimedOut,
      step + "it took longer than " + seconds + " s, the most one step may take.");
  return net::WorkBudget::start(limits.bytes, limits.seconds, std::move(tooManyBytes), std::move(tooLong));
}

// Runs `work` on a global queue under the step's budget; its answer (empty:
// success, else the failure's message) decides on the main queue whether
// the script goes on. A step whose budget ran out fails with what ran out,
// also when its work made do without the answers it lost.
// `thenOnMain`, when given, runs on the main queue after a success, before
// the script goes on.
void inBackground(const ScriptPtr& script, std::function<std::string()> work,
                  std::function<void()> thenOnMain = nullptr) {
  const std::string action = script->next > 0 ? script->steps[script->next - 1].action : std::string("step");
  auto budget = startStepBudget(action);
  net::WorkBudget::setCurrent(budget);
  dispatch::global()->async([script, work = std::move(work), thenOnMain = std::move(thenOnMain), budget] {
    std::string failure = work();
    if (ErrorPtr spent = budget->spent()) failure = describe(spent);
    dispatch::main()->async([script, failure, thenOnMain, budget] {
      if (net::WorkBudget::current() == budget) net::WorkBudget::setCurrent(nullptr);
      // The app is being stopped (Ctrl-C): what failed for that is no failure to tell.
      if (net::WorkBudget::allStopped()) return;
      if (!failure.empty()) return fail(script, failure);
      if (thenOnMain) thenOnMain();
      playFrom(script);
    });
  });
}

// Moves the app's time on by `seconds`: a manual clock (the tests') is
// advanced; the system clock gives way to one running that much ahead, so
// playback, timers and countdowns go on from the later time.
void moveClockOn(double seconds) {
  using platform::base::Clock;
  auto clock = Clock::current();
  if (auto manual = std::dynamic_pointer_cast<platform::base::ManualClock>(clock)) return manual->advance(seconds);
  if (auto offset = std::dynamic_pointer_cast<platform::base::OffsetClock>(clock)) return offset->advance(seconds);
  Clock::setCurrent(std::make_shared<platform::base::OffsetClock>(seconds));
}

// Whether one of the user's reminders is due (the player then lists it in
// the banner's place) at `when` or while the banner would show after it.
bool aReminderIsDueAround(const std::vector<std::shared_ptr<KLUserReminder>>& reminders, platform::base::Date when) {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  const std::int64_t minutes = user ? user->autoReminderTime() : 0;
  for (const auto& reminder : reminders) {
    if (!reminder || !reminder->startDate()) continue;
    for (double later = 0; later <= 30; later += 5) {
      if (KLPlayerReminderListView::isReminderDue(*reminder->startDate(), when.dateByAddingTimeInterval(later), minutes)) {
        return true;
      }
    }
  }
  return false;
}

// The programme after the one on air on `channelId`, by the app's time;
// past one that begins within `lead` seconds or within the time ahead the
// next-programme banner shows in, and past one that begins when a reminder
// of the user's is due, `lead` seconds before its start.
std::string findNextProgramme(const platform::base::Any& channelId, double lead, std::shared_ptr<KLProgram>* next) {
  auto onAir = KLEpgManager::getCurrentProgramForChannelId(channelId);
  if (!onAir) return "Nothing is on air on channel " + channelId.stringValue() + " by the guide";
  const auto reminders = KLEpgManager::getReminders(nullptr);
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  const double bannerAhead = std::max(60.0 * static_cast<double>(user ? user->autoReminderTime() : 0), 5.0);
  auto before = onAir;
  for (int tried = 0; tried < 8; ++tried) {
    ErrorPtr error;
    *next = KLEpgManager::getNextProgramFrom(before, &error);
    if (!*next) return "The programme after " + before->title() + " could not be found: " + describe(error);
    // One that begins sooner than `lead` from now, or within the time ahead
    // the banner shows in (the user's reminder time), may have had its
    // banner already, and a banner shows once: the clock cannot go back to
    // it. The few seconds the step takes are added.
    const double ahead = (*next)->startDate().timeIntervalSinceDate(platform::base::Clock::currentDate());
    if (ahead > std::max(lead, bannerAhead) + 10 &&
        !aReminderIsDueAround(reminders, (*next)->startDate().dateByAddingTimeInterval(-lead))) {
      return {};
    }
    before = *next;
  }
  // Eight programmes, none to move the clock on to: the step cannot be
  // taken, and says so rather than leave the clock where it is.
  return "None of the 8 programmes after " + onAir->title() + " on channel " + channelId.stringValue() +
         " begins far enough ahead, with no reminder due then";
}

// Moves the app's time on to `lead` seconds before the next programme of
// the channel the live player plays begins, one no reminder of the user's
// shares the moment with.
bool clockToNextProgramme(const ScriptPtr& script, double lead) {
  platform::base::Any channelId;
  if (const std::string failed = playingChannelId(&channelId); !failed.empty()) {
    fail(script, failed);
    return false;
  }
  auto next = std::make_shared<std::shared_ptr<KLProgram>>();
  inBackground(
      script, [channelId, lead, next] { return findNextProgramme(channelId, lead, next.get()); },
      [next, lead] {
        const double ahead = (*next)->startDate().timeIntervalSinceDate(platform::base::Clock::currentDate()) - lead;
        if (ahead > 0) moveClockOn(ahead);
        std::printf("The app's clock moves on to %s, shortly before \"%s\" begins.\n",
                    Util::sharedUtil().localizedTime(platform::base::Clock::currentDate()).c_str(), (*next)->title().c_str());
      });
  return false;
}

void printProfile() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  if (!user) {
    std::printf("No profile is signed in.\n");
    return;
  }
  std::printf("Signed in: profile %s \"%s\" (region %s, %s)\n", user->id().stringValue().c_str(),
              text(user->name()).c_str(), user->regionId().stringValue().c_str(),
              user->isDefault() ? "main profile" : "additional profile");
}

std::string signIn(const std::string& pin) {
  ErrorPtr error;
  if (!KLUserManager::sharedInstance().authorizeUserWithPin(pin, &error)) {
    return "Sign-in failed: " + describe(error);
  }
  // As the authorisation screen does, warm the caches before going on.
  KLAfterSignIn::run();
  printProfile();
  return {};
}

std::string listDevices() {
  ErrorPtr error;
  auto devices = KLDeviceManager::sharedInstance().getDeviceList(&error);
  if (error) return "Devices could not be listed: " + describe(error);
  std::printf("Devices (%zu):\n", devices.size());
  for (const auto& device : devices) {
    std::printf("  %s  %s%s\n", std::to_string(device->id()).c_str(), device->deviceDescription().c_str(),
                device->active() ? "  (this device)" : "");
  }
  return {};
}

std::string signOut() {
  ErrorPtr error;
  if (!KLUserManager::sharedInstance().logoutUserWithError(&error)) return "Sign-out failed: " + describe(error);
  std::printf("Signed out.\n");
  return {};
}

// The profile's channels ordered by their number (then id).
std::vector<std::shared_ptr<KLUserChannel>> byNumber(const KLChannelManager::UserChannels& channels) {
  std::vector<std::shared_ptr<KLUserChannel>> ordered;
  for (const auto& [id, channel] : channels) {
    if (channel) ordered.push_back(channel);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    return a->number().intValue() < b->number().intValue();
  });
  return ordered;
}

// The text followed by blanks up to `width` letters (printf pads bytes, and
// channel names are UTF-8).
std::string padded(std::string text, std::size_t width) {
  std::size_t letters = 0;
  for (unsigned char c : text) letters += (c & 0xC0) != 0x80;
  if (letters < width) text.append(width - letters, ' ');
  return text;
}

// The text cut to `width` letters, ending in "…" when it was longer.
std::string shortened(const std::string& text, std::size_t width) {
  std::size_t letters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++letters == width) {
      std::size_t end = i + 1;
      while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
      if (end >= text.size()) return text;
      return text.substr(0, i) + "\u2026";
    }
  }
  return text;
}

constexpr std::size_t kSummaryWidth = 56;

std::string timeOf(platform::base::Date date) { return Util::sharedUtil().localizedTime(date); }

// The profile's channels, each with the programme on air now, as the guide
// manager reads it back from the guide database.
std::string listChannels() {
  ErrorPtr error;
  auto channels = KLChannelManager::getAllChannelsWithError(&error);
  if (error || !channels) return "Channels could not be listed: " + describe(error);
  const platform::base::Date now = platform::base::Clock::current()->now();
  // One load of today's guide writes it into the guide database; the
  // programmes of every channel are then read back from there at once.
  if (!KLEpgManager::programListForDate(now, &error) || error) {
    return "Today's guide could not be loaded: " + describe(error);
  }
  std::vector<platform::base::Any> ids;
  for (const auto& [id, channel] : *channels) ids.emplace_back(id);
  std::map<std::int64_t, KLEpgManager::Programs> programsByChannel;
  for (const auto& program : KLEpgManager::programListForChannelIdListRaw(ids, now)) {
    if (program) programsByChannel[program->channelId().intValue()].push_back(program);
  }
  // The database keeps a programme under the day it starts: just after
  // midnight a channel with nothing begun yet today still shows the day
  // before's last programme.
  std::vector<platform::base::Any> notBegun;
  for (const auto& id : ids) {
    const auto& ofChannel = programsByChannel[id.intValue()];
    if (std::none_of(ofChannel.begin(), ofChannel.end(), [&](const auto& p) { return p->startDate() <= now; })) {
      notBegun.push_back(id);
    }
  }
  if (!notBegun.empty()) {
    // That day is loaded whole first, then read back at once as today was.
    const auto dayBefore = now.dateByAddingTimeInterval(-86400);
    if (!KLEpgManager::programListForDate(dayBefore, &error) || error) {
      return "Yesterday's guide could not be loaded: " + describe(error);
    }
    for (const auto& program : KLEpgManager::programListForChannelIdListRaw(notBegun, dayBefore)) {
      if (program) programsByChannel[program->channelId().intValue()].push_back(program);
    }
  }
  // The channels whose day was not stored are asked one by one, and a
  // channel that gets no answer is shown without its programme: once the
  // step's bound stopped those requests, the list is not what it seems.
  if (auto budget = net::WorkBudget::current(); budget && budget->spent()) return describe(budget->spent());
  std::printf("Channels (%zu):\n", channels->size());
  for (const auto& channel : byNumber(*channels)) {
    auto onAir = KLEpgManager::currentProgramFromList(programsByChannel[channel->id().intValue()], now,
                                                      KLEpgManager::kDirectionCurrent);
    std::printf("  %4s  %s %s\n", channel->channelNumber().stringValue().c_str(),
                padded(text(channel->channelName()), 28).c_str(),
                onAir ? (timeOf(onAir->startDate()) + "  " + onAir->title()).c_str() : "");
  }
  return {};
}

const char* categoryTypeName(std::uint64_t type) {
  switch (type) {
    case 1: return "all";
    case 2: return "favourites";
    case 3: return "standard";
    default: return "other";
  }
}

// The channel categories as the profile sees them, then the favourites.
std::string listCategories() {
  ErrorPtr error;
  auto categories = KLChannelManager::getChannelCategoriesWithError(&error);
  if (error || !categories) return "Channel categories could not be listed: " + describe(error);
  // The favourites are read from both lists; the channels' error is the
  // one to tell when they cannot be had.
  auto channels = KLChannelManager::getAllChannelsWithError(&error);
  if (error || !channels) return "Channels could not be listed: " + describe(error);
  // Everything is had before anything is printed: a list cut short by a
  // failure would pass for a whole one.
  std::vector<std::size_t> counts;
  for (const auto& category : *categories) {
    auto ofCategory = KLChannelManager::getChannelsForCategory(category->id(), &error);
    if (error || !ofCategory) {
      return "The channels of category " + category->id().stringValue() + " could not be listed: " + describe(error);
    }
    counts.push_back(ofCategory->size());
  }
  auto favourites = KLChannelManager::getFavoriteChannels();
  // Both lists were had a moment ago: only a fetch that failed since then
  // (an expired entry asked again) leaves the favourites without them.
  if (!favourites) return "Favourite channels could not be listed: the channel lists could not be had again.";
  std::printf("Channel categories (%zu):\n", categories->size());
  for (std::size_t i = 0; i < categories->size(); ++i) {
    const auto& category = (*categories)[i];
    std::printf("  %-4s %s %-10s %s%zu channels\n", category->id().stringValue().c_str(),
                padded(text(category->name()), 24).c_str(), categoryTypeName(category->type()),
                category->parentId() == -1 ? "" : ("in " + std::to_string(category->parentId()) + ", ").c_str(),
                counts[i]);
  }
  std::printf("Favourite channels (%zu):\n", favourites->size());
  for (const auto& channel : *favourites) {
    std::printf("  %4s  %s\n", channel->channelNumber().stringValue().c_str(), text(channel->channelName()).c_str());
  }
  return {};
}

// Makes the channel with that number the current one (in the category of
// all channels), as a tap on a channel does before the player opens.
std::string chooseChannel(const std::string& number) {
  ErrorPtr error;
  auto channels = KLChannelManager::getAllChannelsWithError(&error);
  if (error || !channels) return "Channels could not be listed: " + describe(error);
  std::shared_ptr<KLUserChannel> channel;
  for (const auto& [id, candidate] : *channels) {
    if (candidate && candidate->number().stringValue() == number) channel = candidate;
  }
  if (!channel) return "No channel has the number " + number + ".";
  platform::base::Any category;
  if (auto all = KLChannelManager::getCategoriesByType(1); all && !all->empty()) category = all->front();
  KLChannelManager::sharedInstance().setCurrentChannel(channel->id(), category);
  return {};
}

// Today's guide of the channel with that number (the lowest number when
// none is given), with the programme on air marked.
std::string showGuide(const std::string& number) {
  ErrorPtr error;
  auto channels = KLChannelManager::getAllChannelsWithError(&error);
  if (error || !channels) return "Channels could not be listed: " + describe(error);
  const auto ordered = byNumber(*channels);
  std::shared_ptr<KLUserChannel> channel;
  for (const auto& candidate : ordered) {
    if (number.empty() || candidate->number().stringValue() == number) {
      channel = candidate;
      break;
    }
  }
  if (!channel) return "No channel has the number " + number + ".";
  const platform::base::Date now = platform::base::Clock::current()->now();
  // As getProgramListForChannelId, with the errors it does not pass out: an
  // empty guide must not stand for one that could not be loaded.
  const auto ids = KLEpgManager::p_programListForChannelId(channel->id(), now, &error);
  if (error) return "The guide of channel " + channel->channelNumber().stringValue() + " could not be loaded: " + describe(error);
  KLEpgManager::Programs programs;
  for (const auto& id : ids) {
    auto program = KLEpgManager::getProgramById(id, &error);
    if (!program) return "Programme " + id.stringValue() + " could not be loaded: " + describe(error);
    programs.push_back(std::move(program));
  }
  std::printf("Guide of %s %s today (%zu programmes):\n", channel->channelNumber().stringValue().c_str(),
              text(channel->channelName()).c_str(), programs.size());
  for (const auto& program : programs) {
    std::printf("  %s-%s  %s%s\n", timeOf(program->startDate()).c_str(), timeOf(program->endDate()).c_str(),
                program->title().c_str(), program->isCurrent() ? "   <- on air" : "");
  }
  return {};
}

std::string listRecordings() {
  ErrorPtr error;
  const auto ids = KLRestAPIManager::sharedInstance().requestUserRecordingsWithError(&error);
  if (error) return "Recordings could not be listed: " + describe(error);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& id : ids) {
    auto recording = KLRecordingManager::getRecordingById(id, &error);
    if (!recording) return "Recording " + id + " could not be loaded: " + describe(error);
    rows.emplace_back(id, text(recording->title()));
  }
  std::printf("Recordings (%zu):\n", rows.size());
  for (const auto& [id, title] : rows) std::printf("  %s  %s\n", id.c_str(), title.c_str());
  return {};
}

std::string listReminders() {
  ErrorPtr error;
  const auto reminders = KLEpgManager::getReminders(&error);
  if (error) return "Reminders could not be listed: " + describe(error);
  std::printf("Reminders (%zu):\n", reminders.size());
  for (const auto& reminder : reminders) {
    std::printf("  programme %s  %s\n", reminder->programId().stringValue().c_str(), text(reminder->title()).c_str());
  }
  return {};
}

std::string listPurchases() {
  ErrorPtr error;
  const auto products = KLPurchaseManager::sharedInstance().getPurchasedProductsWithError(&error);
  if (error || !products) return "Purchased products could not be listed: " + describe(error);
  std::printf("Purchased products (%zu):\n", products->size());
  for (const auto& product : *products) {
    std::printf("  %s  %s\n", text(product->title()).c_str(), text(product->priceDescription()).c_str());
  }
  return {};
}

// Why a purchase status lets a profile watch a channel or not.
const char* purchaseStatusReason(std::uint64_t status) {
  switch (status) {
    case KLPurchaseManager::PurchaseStatusFree: return "may watch: free in a held subscription";
    case KLPurchaseManager::PurchaseStatusPurchased: return "may watch: bought";
    case KLPurchaseManager::PurchaseStatusPurchasable: return "may not watch: to buy within a held subscription";
    default: return "may not watch: not in the held subscriptions";
  }
}

// The first five channels of the profile, whether it may watch each, and why.
std::string listEntitlement() {
  ErrorPtr error;
  auto channels = KLChannelManager::getAllChannelsWithError(&error);
  if (error || !channels) return "Channels could not be listed: " + describe(error);
  auto ordered = byNumber(*channels);
  if (ordered.size() > 5) ordered.resize(5);
  std::printf("May I watch? (first %zu channels)\n", ordered.size());
  for (const auto& channel : ordered) {
    const std::uint64_t status =
        KLPurchaseManager::sharedInstance().purchaseStatusForContentId(channel->id().stringValue());
    std::printf("  %4s  %s status %llu, %s\n", channel->channelNumber().stringValue().c_str(),
                padded(text(channel->channelName()), 28).c_str(), static_cast<unsigned long long>(status),
                purchaseStatusReason(status));
  }
  return {};
}

std::string listFavouriteProducts() {
  ErrorPtr error;
  const auto products = KOLSdk::sharedInstance().store()->syncFavouriteProductsWithError(&error);
  if (!products) return "Favourite products could not be listed: " + describe(error);
  std::printf("Favourite products (%zu):\n", products->size());
  for (const auto& product : *products) {
    std::printf("  %s  %s\n", padded(text(product->title()), 28).c_str(), text(product->priceDescription()).c_str());
  }
  return {};
}

// The products of the first film store category that has purchase groups,
// two pages of five.
std::string listStoreCategory() {
  auto store = KOLSdk::sharedInstance().store();
  ErrorPtr error;
  const auto categories = store->syncCategoriesWithError(&error);
  if (!categories) return "Store categories could not be listed: " + describe(error);
  std::shared_ptr<KLStoreCategory> chosen;
  for (const auto& category : *categories) {
    const auto* ids = category->purchaseGroupIds().getArray();
    if (!category->isSystem() && ids && !ids->empty()) {
      chosen = category;
      break;
    }
  }
  if (!chosen) return "No store category has products";
  for (std::int64_t page = 1; page <= 2; ++page) {
    const auto products = store->syncContentForCategory(chosen, platform::base::Any(page), platform::base::Any(5), &error);
    if (!products) return "Products of " + text(chosen->title()) + " could not be listed: " + describe(error);
    std::printf("%s, page %lld (%zu):\n", text(chosen->title()).c_str(), static_cast<long long>(page), products->size());
    for (const auto& product : *products) {
      std::printf("  %s  %s\n", padded(text(product->title()), 28).c_str(), text(product->priceDescription()).c_str());
    }
  }
  return {};
}

std::string listFilms() {
  // The request object comes back whatever happened; it holds the error.
  auto page = KLRestAPIManager::sharedInstance().requestMoviesForCategory(platform::base::Any(0), 1);
  if (!page) return "Films could not be listed: " + describe(nullptr);
  if (page->error()) return "Films could not be listed: " + describe(page->error());
  if (!page->movies()) {
    return "Films could not be listed: the answer held no list (HTTP status " + std::to_string(page->httpStatusCode()) +
           ")";
  }
  std::printf("Films, first page (%zu of %llu):\n", page->movies()->size(),
              static_cast<unsigned long long>(page->totalMoviesCount()));
  for (const auto& film : *page->movies()) std::printf("  %s\n", text(film->title()).c_str());
  return {};
}

// The app's one window, made when a script first shows a screen.
std::shared_ptr<platform::ui::Window> keyWindow() {
  namespace ui = platform::ui;
  static std::shared_ptr<ui::Window> window;
  if (!window) {
    // The screen's size, and its new size when it turns (a resized desktop window).
    window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
  }
  return window;
}

// The debug screen as the user sees it, then what its "Log files" detail
// button shows (the list in an alert, or the information status when the
// documents folder holds no log file).
void showDebugScreen() {
  namespace ui = platform::ui;
  using platform::components::ProgressOverlay;
  auto window = keyWindow();
  auto screen = std::make_shared<KOLDebugViewController>();
  window->setRootViewController(screen);
  ui::UIDriver driver(window);
  driver.settle();
  std::printf("Debug screen:\n%s", driver.outline().c_str());

  auto table = screen->debugTableViewController()->tableView();
  auto cell = table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0));
  if (!cell) return;
  driver.tapAt(cell, cell->accessoryRect().mid());
  driver.settle();
  if (auto alert = std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController())) {
    std::printf("Alert \"%s\":\n%s", alert->title().value_or("").c_str(), alert->message().value_or("").c_str());
    if (!alert->actions().empty()) driver.pressAlertButton(alert->actions().front()->title().value_or(""));
  } else if (ProgressOverlay::isVisible()) {
    std::printf("Status: %s\n", ProgressOverlay::sharedView()->status().value_or("").c_str());
  }
  driver.settle();
}

// Whether the message stream is there, as the listener told it: the user
// hears once that it was lost and once that it is back, not of every
// attempt between (the log has those).
struct StreamNotices {
  std::mutex mutex;
  bool connected = false;
  bool lost = false;
};

void tellStreamChanges() {
  static StreamNotices* notices = new StreamNotices();
  auto& client = KLMessagingClient::sharedInstance();
  {
    std::lock_guard lock(notices->mutex);
    notices->connected = client.getStatus() == KLMessagingClientStatusStarted;
  }
  client.setStatusListener([](std::uint64_t status, bool reconnecting) {
    std::lock_guard lock(notices->mutex);
    const char* notice = nullptr;
    if (status == KLMessagingClientStatusStarted) {
      if (notices->lost) notice = "The middleware's message stream is back.";
      notices->lost = false;
      notices->connected = true;
    } else if (status == KLMessagingClientStatusStopped) {
      if (reconnecting && notices->connected && !notices->lost) {
        notice = "The middleware's message stream was lost; reconnecting.";
        notices->lost = true;
      }
      // A stop asked for (a sign-out) loses nothing.
      if (!reconnecting) notices->connected = notices->lost = false;
    }
    if (notice) {
      std::printf("%s\n", notice);
      std::fflush(stdout);
    }
  });
}

// ---- the newer request road ----

// Runs `start` and waits (off the main thread) for the result it hands on.
template <class T>
std::optional<T> waitForResult(const std::function<void(std::function<void(T)>)>& start) {
  struct State {
    std::mutex mutex;
    std::optional<T> value;
    platform::dispatch::Semaphore done;
  };
  auto state = std::make_shared<State>();
  start([state](T value) {
    {
      std::lock_guard lock(state->mutex);
      state->value = std::move(value);
    }
    state->done.signal();
  });
  if (!state->done.wait(60)) return std::nullopt;
  std::lock_guard lock(state->mutex);
  return std::move(state->value);
}

// The newer road's channel categories, each with its channels (as the
// channels screen asks for them, one category at a time), and whether the
// list was read from the record database or fetched anew.
std::string listNewerRoadChannels() {
  auto& sdk = KolvaneSdk::sharedInstance();
  // Whether the stored list is still fresh, read before the API decides.
  auto [stored, expiry] = CachedDataStore<Channel>(KolvaneSdk::channelsContext()).fetch();
  const bool fresh = stored && expiry > platform::base::Clock::currentDate().timeIntervalSince1970();

  auto categories = waitForResult<Result<ChannelCategories>>(
      [&](auto done) { sdk.channelsApi()->categories([done](Result<ChannelCategories> r) { done(std::move(r)); }); });
  if (!categories) return "Channel categories of the newer road could not be listed: no answer in time";
  if (categories->isFailure()) return "Channel categories of the newer road could not be listed: " + describe(categories->error());

  std::vector<ChannelsApi::ChannelsResult> channels;
  for (const auto& category : categories->value()) {
    auto ofCategory = waitForResult<ChannelsApi::ChannelsResult>([&](auto done) {
      sdk.channelsApi()->channelsForCategories({category}, [done](ChannelsApi::ChannelsResult r) { done(std::move(r)); });
    });
    if (!ofCategory) return "Channels of the newer road could not be listed: no answer in time";
    if (ofCategory->isFailure()) return "Channels of the newer road could not be listed: " + describe(ofCategory->error());
    channels.push_back(std::move(*ofCategory));
  }

  std::printf("Newer road: channel list %s\n", fresh ? "read from the record database" : "fetched anew");
  std::printf("Newer road channel categories (%zu):\n", categories->value().size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto& category = categories->value()[i];
    const auto& list = channels[i].value();
    std::printf("  %-4lld %s: %zu playable channels\n", static_cast<long long>(category->id),
                category->name.value_or("").c_str(), list.size());
    std::string names;
    for (std::size_t c = 0; c < list.size() && c < 5; ++c) {
      names += (c ? ", " : "") + list[c]->channelNumber().stringValue() + " " + list[c]->channelName().value_or("");
    }
    if (!list.empty()) std::printf("       %s%s\n", names.c_str(), list.size() > 5 ? ", ..." : "");
  }
  std::fflush(stdout);
  return {};
}

// The newer road's promotions.
std::string listPromotions() {
  using Answer = std::pair<std::optional<PromotionsAPI::Promotions>, ErrorPtr>;
  auto answer = waitForResult<Answer>([](auto done) {
    KolvaneSdk::sharedInstance().promotionsAPI()->all(
        [done](std::optional<PromotionsAPI::Promotions> promotions, ErrorPtr error) { done({std::move(promotions), error}); });
  });
  if (!answer) return "Promotions could not be listed: no answer in time";
  if (!answer->first) return "Promotions could not be listed: " + describe(answer->second);
  std::printf("Promotions (%zu):\n", answer->first->size());
  for (const auto& promotion : *answer->first) {
    if (promotion) std::printf("  %s\n", promotion->title.value_or("").c_str());
  }
  return {};
}

// What is on air on the first `count` channels, found for their channel
// records through the programme service, with the live products that sell
// a programme as pay-per-view.
std::string listOnAir(std::size_t count) {
  ErrorPtr error;
  auto channels = KLChannelManager::getAllChannelsWithError(&error);
  if (error || !channels) return "Channels could not be listed: " + describe(error);
  auto records = byNumber(*channels);
  if (records.size() > count) records.resize(count);
  std::vector<platform::base::Any> ids;
  for (const auto& record : records) ids.push_back(record->id());

  auto onAir = waitForResult<std::optional<KLEpgManager::Programs>>([&](auto done) {
    KLEpgManager::currentProgramsForChannels(
        records, [done](std::optional<KLEpgManager::Programs> programs, ErrorPtr) { done(std::move(programs)); });
  });
  if (!onAir || !*onAir) return "What is on air could not be found: no answer in time";
  const auto now = platform::base::Clock::currentDate();
  auto ofDay = waitForResult<KLEpgManager::Programs>([&](auto done) {
    KLEpgManager::programsForChannelIdList(ids, now, [done](KLEpgManager::Programs programs) { done(std::move(programs)); });
  });
  if (!ofDay) return "Pay-per-view programmes could not be found: no answer in time";
  std::map<std::string, std::shared_ptr<KLProgram>> marked;
  for (const auto& program : *ofDay) marked[program->id().stringValue()] = program;

  std::printf("On air on the first %zu channels, with their pay-per-view products:\n", records.size());
  for (const auto& record : records) {
    std::shared_ptr<KLProgram> program;
    for (const auto& p : **onAir) {
      if (p->channelId().stringValue() == record->id().stringValue()) program = p;
    }
    std::string line = program ? timeOf(program->startDate()) + "  " + program->title() : "nothing on air";
    if (program) {
      const auto it = marked.find(program->id().stringValue());
      if (it != marked.end() && it->second->isPayPerView()) {
        line += "  pay-per-view:";
        for (const auto& product : it->second->products()) {
          line += " " + text(product->title()) + (product->isPurchased() ? " (bought)" : " (to buy)");
        }
      }
    }
    std::printf("  %4s  %s %s\n", record->channelNumber().stringValue().c_str(),
                padded(text(record->channelName()), 28).c_str(), line.c_str());
  }
  return {};
}

// Waits up to `seconds` for a pushed ResourceChanged message naming
// `resource`, then prints it.
std::string awaitPush(const std::string& resource, double seconds) {
  const auto wanted = KLResourceChangedBody::resourceForName(resource);
  auto arrived = std::make_shared<platform::dispatch::Semaphore>();
  static const int listener = 0;
  KLEventManager::removeListener(&listener);
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, &listener,
                                 [wanted, arrived](const platform::foundation::Notification& notification) {
                                   auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
                                   if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
                                   auto body = message->bodyAs<KLResourceChangedBody>();
                                   if (body && body->resource() == wanted) arrived->signal();
                                 });
  std::printf("Waiting up to %d s for a pushed %s change...\n", static_cast<int>(seconds), resource.c_str());
  std::fflush(stdout);
  const bool came = arrived->wait(seconds);
  KLEventManager::removeListener(&listener);
  if (!came) return "No " + resource + " change was pushed within " + std::to_string(static_cast<int>(seconds)) + " s";
  std::printf("The middleware says the %s changed.\n", resource.c_str());
  std::fflush(stdout);
  return {};
}

// Prints every pushed message from now on, as it arrives, and when the
// stream they come by is lost and back.
void printPushes() {
  tellStreamChanges();
  static const int listener = 0;
  KLEventManager::removeListener(&listener);
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, &listener,
                                 [](const platform::foundation::Notification& notification) {
                                   auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
                                   if (!message) return;
                                   std::string what = message->getTypeString();
                                   if (auto generic = message->bodyAs<KLGenericBody>()) what += ": " + text(generic->content());
                                   if (auto changed = message->bodyAs<KLResourceChangedBody>()) {
                                     what += " " + KLResourceChangedBody::nameForResource(changed->resource());
                                   }
                                   std::printf("Push: %s\n", what.c_str());
                                   std::fflush(stdout);
                                 });
}

// The walk's end: each screen told with how long it took to show, and
// where the pictures are.
void printSummary() {
  const auto& screens = walk().screens;
  std::printf("\nThe walk is over: %zu screens in %s.\n", screens.size(), duration(secondsSince(walk().started)).c_str());
  if (!screens.empty()) std::printf("  %s shown after\n", padded("Screen", kSummaryWidth).c_str());
  for (const auto& [screen, seconds] : screens) {
    std::printf("  %s %s\n", padded(shortened(screen, kSummaryWidth), kSummaryWidth).c_str(), duration(seconds).c_str());
  }
  std::fflush(stdout);
}

// What an action takes after its name: its parameters in order, each of a
// kind, the optional ones last.
enum class Kind {
  Seconds,        // a number of seconds, 0 or more
  Word,           // one word (a PIN)
  ChannelNumber,  // digits
  Text,           // a text as the screen shows it, in quotes when it has blanks
  Direction,      // left, right, up or down
  RowNumber,      // a row, from 1
  File,           // a file to write
};

struct Parameter {
  Kind kind;
  bool optional = false;
};

using Arguments = std::vector<std::string>;

// Runs one step with its arguments; answers false when it took the script
// over (waiting or ending), true to go on at once.
using Runner = std::function<bool(const ScriptPtr&, const Arguments& arguments)>;

struct Action {
  std::vector<Parameter> parameters;
  const char* usage = "";
  Runner run;
};

std::string first(const Arguments& arguments) { return arguments.empty() ? std::string() : arguments[0]; }

std::optional<std::string> second(const Arguments& arguments) {
  if (arguments.size() < 2) return std::nullopt;
  return arguments[1];
}

bool waitThenGoOn(const ScriptPtr& script, const std::string& seconds) {
  dispatch::after(std::strtod(seconds.c_str(), nullptr), dispatch::main(), [script] { playFrom(script); });
  return false;
}

// An action that asks the middleware: `work` runs on a global queue.
Action inTheBackground(std::string (*work)()) {
  return {{}, "", [work](const ScriptPtr& script, const Arguments&) {
            inBackground(script, work);
            return false;
          }};
}

// An action on the screen: done on the main queue at once; a failure ends
// the script.
Action onScreen(std::vector<Parameter> parameters, const char* usage,
                std::function<std::string(const Arguments&)> act) {
  return {std::move(parameters), usage, [act = std::move(act)](const ScriptPtr& script, const Arguments& arguments) {
            const std::string failed = act(arguments);
            if (!failed.empty()) {
              fail(script, failed);
              return false;
            }
            return true;
          }};
}

constexpr Parameter kText{Kind::Text};
constexpr Parameter kMaybeText{Kind::Text, true};

const std::map<std::string, Action>& actions() {
  static const std::map<std::string, Action> table = {
      {"wait", {{{Kind::Seconds}}, "wait SECONDS", [](const ScriptPtr& script, const Arguments& arguments) {
                  return waitThenGoOn(script, first(arguments));
                }}},
      {"background", {{}, "", [](const ScriptPtr&, const Arguments&) {
                        platform::ui::Application::sharedApplication().enterBackground();
                        return true;
                      }}},
      {"foreground", {{}, "", [](const ScriptPtr&, const Arguments&) {
                        platform::ui::Application::sharedApplication().enterForeground();
                        return true;
                      }}},
      {"memory-warning", {{}, "", [](const ScriptPtr&, const Arguments&) {
                            platform::ui::Application::sharedApplication().receiveMemoryWarning();
                            return true;
                          }}},
      {"quit", {{}, "", [](const ScriptPtr& script, const Arguments&) {
                  if (walk().listenAtEnd) {
                    // Asked to listen: the app stays up, printing what the middleware pushes.
                    std::printf("Listening for the middleware's messages; Ctrl-C stops the app.\n");
                    std::fflush(stdout);
                    printPushes();
                    return false;
                  }
                  script->end(0);
                  return false;
                }}},
      // "say TEXT": one line of the walk's story, its {figures} read from
      // the screen; the screen (the words before ": ") is counted in the summary.
      {"say", {{kText}, "say \"TEXT\"", [](const ScriptPtr& script, const Arguments& arguments) {
                 // What is told is the screen loaded: no loader over it.
                 std::string told;
                 std::string failed = waitTold(60);
                 if (failed.empty()) failed = tellFromScreen(arguments[0], &told);
                 if (!failed.empty()) {
                   fail(script, failed);
                   return false;
                 }
                 const auto colon = told.find(": ");
                 walk().toldScreen = colon == std::string::npos ? std::string() : told.substr(0, colon);
                 walk().screens.emplace_back(told, secondsSince(walk().lastTouch));
                 std::printf("%s\n", told.c_str());
                 return true;
               }}},
      {"summary", {{}, "", [](const ScriptPtr&, const Arguments&) {
                     printSummary();
                     return true;
                   }}},
      {"restart", {{}, "", [](const ScriptPtr& script, const Arguments&) {
                     std::printf("The app is closed and started again.\n");
                     restartAt() = script->steps[script->next - 1].line;
                     script->end(kRestartStatus);
                     return false;
                   }}},
      {"sign-in", {{{Kind::Word}}, "sign-in PIN", [](const ScriptPtr& script, const Arguments& arguments) {
                     const std::string pin = first(arguments);
                     inBackground(script, [pin] { return signIn(pin); });
                     return false;
                   }}},
      {"profile", {{}, "", [](const ScriptPtr&, const Arguments&) {
                     printProfile();
                     return true;
                   }}},
      {"devices", inTheBackground(listDevices)},
      {"channels", inTheBackground(listChannels)},
      {"categories", inTheBackground(listCategories)},
      // "guide": today's guide of the first channel; "guide N": of channel N.
      {"guide", {{{Kind::ChannelNumber, true}}, "guide [NUMBER]", [](const ScriptPtr& script, const Arguments& arguments) {
                   const std::string number = first(arguments);
                   inBackground(script, [number] { return showGuide(number); });
                   return false;
                 }}},
      // "watch N": the live player on channel N (the channel list is read
      // off the main queue, then the player opens on the screen).
      {"watch", {{{Kind::ChannelNumber}}, "watch NUMBER", [](const ScriptPtr& script, const Arguments& arguments) {
                   const std::string number = first(arguments);
                   dispatch::global()->async([script, number] {
                     const std::string chosen = chooseChannel(number);
                     dispatch::main()->async([script, chosen] {
                       const std::string failure = chosen.empty() ? openLivePlayer() : chosen;
                       if (!failure.empty()) return fail(script, failure);
                       playFrom(script);
                     });
                   });
                   return false;
                 }}},
      {"recordings", inTheBackground(listRecordings)},
      {"reminders", inTheBackground(listReminders)},
      {"purchases", inTheBackground(listPurchases)},
      {"entitlement", inTheBackground(listEntitlement)},
      {"favourite-products", inTheBackground(listFavouriteProducts)},
      {"store-category", inTheBackground(listStoreCategory)},
      {"films", inTheBackground(listFilms)},
      {"subscriptions", inTheBackground(listSubscriptions)},
      {"store", inTheBackground(showStore)},
      {"buy", inTheBackground(buyFromStore)},
      // The newer road's channel categories with their channels.
      {"newer-channels", inTheBackground(listNewerRoadChannels)},
      {"promotions", inTheBackground(listPromotions)},
      // "on-air [N]": what is on air on the first N channels (5 unless given).
      {"on-air", {{{Kind::RowNumber, true}}, "on-air [COUNT]", [](const ScriptPtr& script, const Arguments& arguments) {
                    const std::size_t count = first(arguments).empty() ? 5 : std::strtoul(first(arguments).c_str(), nullptr, 10);
                    inBackground(script, [count] { return listOnAir(count); });
                    return false;
                  }}},
      // "await-push CHANNELS [S]": waits (60 s unless S is given) for a
      // pushed change of that resource.
      {"await-push", {{{Kind::Word}, {Kind::Seconds, true}}, "await-push RESOURCE [SECONDS]",
                      [](const ScriptPtr& script, const Arguments& arguments) {
                        const std::string resource = first(arguments);
                        const double seconds = second(arguments) ? std::strtod(second(arguments)->c_str(), nullptr) : 60;
                        inBackground(script, [resource, seconds] { return awaitPush(resource, seconds); });
                        return false;
                      }}},
      // "listen": print pushed messages until the app is stopped; "listen S":
      // for S seconds, then go on.
      {"listen", {{{Kind::Seconds, true}}, "listen [SECONDS]", [](const ScriptPtr& script, const Arguments& arguments) {
                    const std::string seconds = first(arguments);
                    printPushes();
                    if (seconds.empty()) return false;
                    return waitThenGoOn(script, seconds);
                  }}},
      // "clock-to-next-programme [S]": the app's time moves on to S seconds
      // (60 unless given) before the next programme of the live player's
      // channel begins (past one a reminder of the user's is due with, which
      // the player would list in the banner's place), and runs on from there.
      {"clock-to-next-programme", {{{Kind::Seconds, true}}, "clock-to-next-programme [SECONDS]",
                                   [](const ScriptPtr& script, const Arguments& arguments) {
                                     const std::string seconds = first(arguments);
                                     return clockToNextProgramme(script, seconds.empty() ? 60 : std::strtod(seconds.c_str(), nullptr));
                                   }}},
      {"debug", {{}, "", [](const ScriptPtr&, const Arguments&) {
                   showDebugScreen();
                   return true;
                 }}},
      {"sign-out", inTheBackground(signOut)},
      // What a user does on the screen shown, by what it shows.
      {"tap", onScreen({kText}, "tap \"TEXT\"", [](const Arguments& a) { return tapOn(a[0]); })},
      {"long-press", onScreen({kText}, "long-press \"TEXT\"", [](const Arguments& a) { return longPressOn(a[0]); })},
      {"swipe", onScreen({{Kind::Direction}, kMaybeText}, "swipe left|right|up|down [\"TEXT\"]",
                         [](const Arguments& a) { return swipeOn(a[0], second(a)); })},
      {"type", onScreen({kText, kMaybeText}, "type \"TEXT\" [\"FIELD\"]",
                        [](const Arguments& a) { return typeInto(a[0], second(a)); })},
      {"return", onScreen({}, "", [](const Arguments&) { return pressReturn(); })},
      {"clear", onScreen({kText}, "clear \"FIELD\"", [](const Arguments& a) { return clearField(a[0]); })},
      {"select-row", onScreen({{Kind::RowNumber}, kMaybeText}, "select-row N [\"LIST\"]",
                              [](const Arguments& a) { return selectRow(std::stol(a[0]), second(a)); })},
      {"select-next-row", onScreen({kMaybeText}, "select-next-row [\"LIST\"]",
                                   [](const Arguments& a) { return selectNextRow(a.empty() ? std::nullopt : std::optional<std::string>(a[0])); })},
      {"scroll-to", onScreen({kText}, "scroll-to \"TEXT\"", [](const Arguments& a) { return scrollTo(a[0]); })},
      {"press-alert", onScreen({kText}, "press-alert \"BUTTON\"", [](const Arguments& a) { return pressAlert(a[0]); })},
      {"back", onScreen({}, "", [](const Arguments&) { return goBack(); })},
      {"wait-for", onScreen({kText, {Kind::Seconds, true}}, "wait-for \"TEXT\" [SECONDS]", [](const Arguments& a) {
                              return waitFor(a[0], a.size() > 1 ? std::strtod(a[1].c_str(), nullptr) : 10.0);
                            })},
      {"wait-gone", onScreen({kText, {Kind::Seconds, true}}, "wait-gone \"TEXT\" [SECONDS]", [](const Arguments& a) {
                               return waitGone(a[0], a.size() > 1 ? std::strtod(a[1].c_str(), nullptr) : 10.0);
                             })},
      {"wait-loaded", onScreen({{Kind::Seconds, true}}, "wait-loaded [SECONDS]", [](const Arguments& a) {
                         return waitLoaded(a.empty() ? 10.0 : std::strtod(a[0].c_str(), nullptr));
                       })},
      {"wait-share-sheet", onScreen({{Kind::Seconds, true}}, "wait-share-sheet [SECONDS]", [](const Arguments& a) {
                              return waitForShareSheet(a.empty() ? 10.0 : std::strtod(a[0].c_str(), nullptr));
                            })},
      {"tap-if-shown", onScreen({kText, {Kind::Seconds, true}}, "tap-if-shown \"TEXT\" [SECONDS]", [](const Arguments& a) {
                                  return tapIfShown(a[0], a.size() > 1 ? std::strtod(a[1].c_str(), nullptr) : 2.0);
                                })},
      {"pick", onScreen({kText}, "pick \"TEXT\"", [](const Arguments& a) { return pickOn(a[0]); })},
      {"parental-unlock", onScreen({}, "", [](const Arguments&) { return openParentalUnlock(); })},
      {"outline", onScreen({}, "", [](const Arguments&) { return printOutline(); })},
      {"screenshot", onScreen({{Kind::File}}, "screenshot FILE", [](const Arguments& a) { return screenshot(a[0]); })},
  };
  return table;
}

bool isSeconds(const std::string& word) {
  if (word.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  return *end == '\0' && std::isfinite(value) && value >= 0;
}

bool isNumber(const std::string& word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// What a value of a kind needs, and whether `word` is one.
const char* needs(Kind kind) {
  switch (kind) {
    case Kind::Seconds: return "a number of seconds";
    case Kind::Word: return "a word";
    case Kind::ChannelNumber: return "a channel number";
    case Kind::Text: return "a text";
    case Kind::Direction: return "a direction (left, right, up or down)";
    case Kind::RowNumber: return "a row number from 1";
    case Kind::File: return "a file name";
  }
  return "";
}

bool isRowNumber(const std::string& word) {
  return isNumber(word) && word.size() < 10 && std::stol(word) >= 1;
}

bool fits(Kind kind, const std::string& word) {
  switch (kind) {
    case Kind::Seconds: return isSeconds(word);
    case Kind::ChannelNumber: return isNumber(word);
    case Kind::Direction: return word == "left" || word == "right" || word == "up" || word == "down";
    case Kind::RowNumber: return isRowNumber(word);
    case Kind::Text: return !word.empty();
    case Kind::Word:
    case Kind::File: return true;
  }
  return false;
}

// What is wrong with the words after an action's name, or nothing. A
// wrong word is named only where it cannot be a secret (never a PIN).
std::optional<std::string> argumentProblem(const std::string& name, const Action& action, const Arguments& words) {
  const std::string quoted = "'" + name + "'";
  const std::string form = action.usage[0] ? std::string(" (") + action.usage + ")" : std::string();
  const auto& parameters = action.parameters;
  if (parameters.empty()) {
    if (!words.empty()) return quoted + " takes no argument";
    return std::nullopt;
  }
  const std::size_t required = static_cast<std::size_t>(
      std::count_if(parameters.begin(), parameters.end(), [](const Parameter& p) { return !p.optional; }));
  if (words.size() > parameters.size()) {
    if (parameters.size() == 1) return quoted + " takes one argument" + form;
    return quoted + " takes at most " + std::to_string(parameters.size()) + " arguments" + form;
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const Parameter& parameter = parameters[i];
    if (i >= words.size()) {
      if (i < required) {
        if (parameter.kind == Kind::Word) return quoted + " takes one argument" + form;
        return quoted + " needs " + needs(parameter.kind) + form;
      }
      break;
    }
    if (!fits(parameter.kind, words[i])) {
      return quoted + " needs " + needs(parameter.kind) + ", not '" + words[i] + "'" + form;
    }
  }
  return std::nullopt;
}

// The words of a line: blanks part them, except inside double quotes; a
// quoted text is one word without its quotes. Nothing when a quote is not
// closed.
std::optional<Arguments> wordsOf(const std::string& line) {
  Arguments words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
          word += line[i++];
          continue;
        }
        word += c;
      }
      if (!closed) return std::nullopt;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) word += line[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

void playFrom(const ScriptPtr& script) {
  // A step that waited (or ran in the background) has ended when the script
  // comes back here: its picture first.
  if (script->next > 0 && script->resumed) {
    stepEnded(script->steps[script->next - 1]);
    pictureAfter(script->steps[script->next - 1]);
  }
  script->resumed = true;
  while (script->next < script->steps.size()) {
    const ScriptStep& step = script->steps[script->next++];
    // Never log the argument: a sign-in line carries a PIN.
    KLLogger::logInfo("Script: %@", step.action);
    const auto found = actions().find(step.action);
    // checkScript let only known actions through.
    if (found == actions().end()) return fail(script, "Unknown action " + step.action);
    std::fflush(stdout);
    if (!found->second.run(script, step.arguments)) return;
    stepEnded(step);
    const bool isTold = step.action == "say";
    pictureAfter(step, isTold, isTold ? walk().toldScreen : std::string());
  }
}

}  // namespace

std::optional<std::vector<ScriptStep>> checkScript(const std::vector<std::string>& lines, const std::string& name,
                                                   std::vector<std::string>* problems) {
  std::vector<ScriptStep> steps;
  std::vector<std::string> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string action;
    in >> action;
    if (action.empty() || action[0] == '#') continue;
    const std::string where = name + ":" + std::to_string(i + 1) + ": ";
    auto parsed = wordsOf(lines[i]);
    if (!parsed) {
      found.push_back(where + "a quoted text is not closed");
      continue;
    }
    std::vector<std::string> words(parsed->begin() + 1, parsed->end());
    const auto known = actions().find(action);
    if (known == actions().end()) {
      found.push_back(where + "unknown action '" + action + "'");
      continue;
    }
    if (auto problem = argumentProblem(action, known->second, words)) {
      found.push_back(where + *problem);
      continue;
    }
    steps.push_back({i + 1, steps.size() + 1, action, words.empty() ? std::string() : words[0], words});
  }
  // Nothing to play would leave the app running with nothing to end it.
  if (found.empty() && steps.empty()) found.push_back(name + ": no action to play (the script is empty or only comments)");
  if (!found.empty()) {
    if (problems) *problems = std::move(found);
    return std::nullopt;
  }
  return steps;
}

void playScript(std::vector<ScriptStep> steps, std::function<void(int status)> ended, std::size_t afterLine) {
  takeWalkFromBeforeRestart();
  walk().lastTouch = Walk::Clock::now();
  auto script = std::make_shared<Script>();
  std::erase_if(steps, [afterLine](const ScriptStep& step) { return step.line <= afterLine; });
  script->steps = std::move(steps);
  script->ended = std::move(ended);
  playFrom(script);
}

void setStepLimits(StepLimits limits) { stepLimits() = limits; }

void setListenAtEnd(bool listen) { walk().listenAtEnd = listen; }

void keepWalkForRestart() {
  // The monotonic clock goes on across the restart.
  std::string kept = std::to_string(walk().started.time_since_epoch().count()) + "\n";
  for (const auto& [screen, seconds] : walk().screens) kept += std::to_string(seconds) + "\t" + screen + "\n";
  setenv(kWalkSoFar, kept.c_str(), 1);
}

void setPictureFolder(std::string folder) {
  pictures() = Pictures{std::move(folder)};
}

std::size_t picturesWritten() { return pictures().written; }

std::size_t restartLine() { return restartAt(); }

const char* actionsHelp() {
  return "    wait SECONDS, background, foreground, memory-warning, quit, restart,\n"
         "    sign-in PIN, profile, devices, channels, categories, guide [NUMBER], watch NUMBER,\n"
         "    recordings, reminders, purchases, entitlement, favourite-products, store-category,\n"
         "    subscriptions, store, buy, films, newer-channels, promotions, on-air [COUNT],\n"
         "    await-push RESOURCE [SECONDS], debug,\n"
         "    clock-to-next-programme [SECONDS] (the app's time moves on to SECONDS, 60 unless given, before the\n"
         "      next programme of the live player's channel begins, one no reminder is due with, and runs on),\n"
         "    listen [SECONDS], sign-out, say \"TEXT\" (with {TEXT} and {#TEXT} read from the screen), summary,\n"
         "    on the screen, by what it shows: tap \"TEXT\", long-press \"TEXT\",\n"
         "    swipe left|right|up|down [\"TEXT\"], type \"TEXT\" [\"FIELD\"], clear \"FIELD\", return,\n"
         "    select-row N [\"LIST\"], select-next-row [\"LIST\"] (at the end, the row before; none selected, the first), scroll-to \"TEXT\", pick \"TEXT\", press-alert \"BUTTON\", back,\n"
         "    wait-for \"TEXT\" [SECONDS], wait-gone \"TEXT\" [SECONDS], tap-if-shown \"TEXT\" [SECONDS], wait-loaded [SECONDS],\n"
         "    wait-share-sheet [SECONDS],\n"
         "    parental-unlock,\n"
         "    outline, screenshot FILE\n";
}

}  // namespace lumidor::headless
