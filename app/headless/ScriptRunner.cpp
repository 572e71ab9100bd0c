#include "headless/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/KLUserChannelCategory.h"
#include "core/DebugTableViewController.h"
#include "core/KLEventManager.h"
#include "core/KLInitializationManager.h"
#include "core/KLLogger.h"
#include "core/KOLDebugViewController.h"
#include "core/Util.h"
#include "middleware/KLBSMessage.h"
#include "middleware/KLDeviceManager.h"
#include "middleware/KLMovieInfo.h"
#include "middleware/KLMoviesResponse.h"
#include "middleware/KLProgram.h"
#include "middleware/KLPurchasedProduct.h"
#include "middleware/KLRecording.h"
#include "middleware/KLRestAPIManager.h"
#include "middleware/KLUserReminder.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "middleware/UserDevice.h"
#include "platform/base/Clock.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "store/KLPurchaseManager.h"

namespace lumidor::headless {
namespace {

namespace dispatch = platform::dispatch;
using platform::base::ErrorPtr;

struct Script {
  std::vector<ScriptStep> steps;
  std::size_t next = 0;
  std::function<void(int status)> ended;

  void end(int status) {
    if (auto done = std::exchange(ended, nullptr)) done(status);
  }
};
using ScriptPtr = std::shared_ptr<Script>;

void playFrom(const ScriptPtr& script);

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

// Runs `work` on a global queue; its answer (empty: success, else the
// failure's message) decides on the main queue whether the script goes on.
void inBackground(const ScriptPtr& script, std::function<std::string()> work) {
  dispatch::global()->async([script, work = std::move(work)] {
    std::string failure = work();
    dispatch::main()->async([script, failure] {
      if (!failure.empty()) return fail(script, failure);
      playFrom(script);
    });
  });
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
  KLInitializationManager::sharedInstance().postLoginFetching();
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
    std::printf("  %s  %s\n", text(product->title()).c_str(), product->priceDescription().c_str());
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
    window = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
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

// Prints every pushed message from now on, as it arrives.
void printPushes() {
  static const int listener = 0;
  KLEventManager::removeListener(&listener);
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, &listener,
                                 [](const platform::foundation::Notification& notification) {
                                   auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
                                   if (!message) return;
                                   std::string what = message->getTypeString();
                                   if (auto generic = message->bodyAs<KLGenericBody>()) what += ": " + text(generic->content());
                                   std::printf("Push: %s\n", what.c_str());
                                   std::fflush(stdout);
                                 });
}

// What an action takes after its name.
enum class Takes {
  Nothing,
  Seconds,          // a number of seconds, 0 or more
  MaybeSeconds,     // the same, or nothing
  Word,             // one word (a PIN)
  MaybeNumber,      // a channel number (digits), or nothing
};

// Runs one step: its argument (empty when none); answers false when it took
// the script over (waiting or ending), true to go on at once.
using Runner = std::function<bool(const ScriptPtr&, const std::string& argument)>;

struct Action {
  Takes takes = Takes::Nothing;
  const char* usage = "";
  Runner run;
};

bool waitThenGoOn(const ScriptPtr& script, const std::string& seconds) {
  dispatch::after(std::strtod(seconds.c_str(), nullptr), dispatch::main(), [script] { playFrom(script); });
  return false;
}

// An action that asks the middleware: `work` runs on a global queue.
Action inTheBackground(std::string (*work)()) {
  return {Takes::Nothing, "", [work](const ScriptPtr& script, const std::string&) {
            inBackground(script, work);
            return false;
          }};
}

const std::map<std::string, Action>& actions() {
  static const std::map<std::string, Action> table = {
      {"wait", {Takes::Seconds, "wait SECONDS", waitThenGoOn}},
      {"background", {Takes::Nothing, "", [](const ScriptPtr&, const std::string&) {
                        platform::ui::Application::sharedApplication().enterBackground();
                        return true;
                      }}},
      {"foreground", {Takes::Nothing, "", [](const ScriptPtr&, const std::string&) {
                        platform::ui::Application::sharedApplication().enterForeground();
                        return true;
                      }}},
      {"memory-warning", {Takes::Nothing, "", [](const ScriptPtr&, const std::string&) {
                            platform::ui::Application::sharedApplication().receiveMemoryWarning();
                            return true;
                          }}},
      {"quit", {Takes::Nothing, "", [](const ScriptPtr& script, const std::string&) {
                  script->end(0);
                  return false;
                }}},
      {"sign-in", {Takes::Word, "sign-in PIN", [](const ScriptPtr& script, const std::string& pin) {
                     inBackground(script, [pin] { return signIn(pin); });
                     return false;
                   }}},
      {"profile", {Takes::Nothing, "", [](const ScriptPtr&, const std::string&) {
                     printProfile();
                     return true;
                   }}},
      {"devices", inTheBackground(listDevices)},
      {"channels", inTheBackground(listChannels)},
      {"categories", inTheBackground(listCategories)},
      // "guide": today's guide of the first channel; "guide N": of channel N.
      {"guide", {Takes::MaybeNumber, "guide [NUMBER]", [](const ScriptPtr& script, const std::string& number) {
                   inBackground(script, [number] { return showGuide(number); });
                   return false;
                 }}},
      {"recordings", inTheBackground(listRecordings)},
      {"reminders", inTheBackground(listReminders)},
      {"purchases", inTheBackground(listPurchases)},
      {"films", inTheBackground(listFilms)},
      // "listen": print pushed messages until the app is stopped; "listen S":
      // for S seconds, then go on.
      {"listen", {Takes::MaybeSeconds, "listen [SECONDS]", [](const ScriptPtr& script, const std::string& seconds) {
                    printPushes();
                    if (seconds.empty()) return false;
                    return waitThenGoOn(script, seconds);
                  }}},
      {"debug", {Takes::Nothing, "", [](const ScriptPtr&, const std::string&) {
                   showDebugScreen();
                   return true;
                 }}},
      {"sign-out", inTheBackground(signOut)},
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

// What is wrong with the words after an action's name, or nothing. A
// wrong word is named only where it cannot be a secret (never a PIN).
std::optional<std::string> argumentProblem(const std::string& name, const Action& action,
                                           const std::vector<std::string>& words) {
  const std::string quoted = "'" + name + "'";
  const std::string form = action.usage[0] ? std::string(" (") + action.usage + ")" : std::string();
  switch (action.takes) {
    case Takes::Nothing:
      if (!words.empty()) return quoted + " takes no argument";
      return std::nullopt;
    case Takes::Word:
      if (words.size() != 1) return quoted + " takes one argument" + form;
      return std::nullopt;
    case Takes::Seconds:
    case Takes::MaybeSeconds:
      if (words.empty() && action.takes == Takes::MaybeSeconds) return std::nullopt;
      if (words.size() > 1) return quoted + " takes one argument" + form;
      if (words.empty()) return quoted + " needs a number of seconds" + form;
      if (!isSeconds(words[0])) return quoted + " needs a number of seconds, not '" + words[0] + "'" + form;
      return std::nullopt;
    case Takes::MaybeNumber:
      if (words.size() > 1) return quoted + " takes one argument" + form;
      if (!words.empty() && !isNumber(words[0])) return quoted + " needs a channel number, not '" + words[0] + "'" + form;
      return std::nullopt;
  }
  return std::nullopt;
}

void playFrom(const ScriptPtr& script) {
  while (script->next < script->steps.size()) {
    const ScriptStep& step = script->steps[script->next++];
    // Never log the argument: a sign-in line carries a PIN.
    KLLogger::logInfo("Script: %@", step.action);
    const auto found = actions().find(step.action);
    // checkScript let only known actions through.
    if (found == actions().end()) return fail(script, "Unknown action " + step.action);
    std::fflush(stdout);
    if (!found->second.run(script, step.argument)) return;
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
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    const std::string where = name + ":" + std::to_string(i + 1) + ": ";
    const auto known = actions().find(action);
    if (known == actions().end()) {
      found.push_back(where + "unknown action '" + action + "'");
      continue;
    }
    if (auto problem = argumentProblem(action, known->second, words)) {
      found.push_back(where + *problem);
      continue;
    }
    steps.push_back({i + 1, action, words.empty() ? std::string() : words[0]});
  }
  if (!found.empty()) {
    if (problems) *problems = std::move(found);
    return std::nullopt;
  }
  return steps;
}

void playScript(std::vector<ScriptStep> steps, std::function<void(int status)> ended) {
  auto script = std::make_shared<Script>();
  script->steps = std::move(steps);
  script->ended = std::move(ended);
  playFrom(script);
}

const char* actionsHelp() {
  return "    wait SECONDS, background, foreground, memory-warning, quit,\n"
         "    sign-in PIN, profile, devices, channels, categories, guide [NUMBER], recordings,\n"
         "    reminders, purchases, films, debug,\n"
         "    listen [SECONDS], sign-out\n";
}

}  // namespace lumidor::headless
