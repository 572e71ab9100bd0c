#include "headless/ScriptRunner.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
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
#include "platform/base/Coerce.h"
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
  std::vector<std::string> lines;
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
  if (!channels) return "Channels could not be listed: " + describe(error);
  const platform::base::Date now = platform::base::Clock::current()->now();
  // One load of today's guide writes it into the guide database; the
  // programmes of every channel are then read back from there at once.
  KLEpgManager::getProgramListForDate(now);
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
  if (!categories) return "Channel categories could not be listed: " + describe(error);
  std::printf("Channel categories (%zu):\n", categories->size());
  for (const auto& category : *categories) {
    ErrorPtr channelsError;
    auto channels = KLChannelManager::getChannelsForCategory(category->id(), &channelsError);
    std::printf("  %-4s %s %-10s %s%zu channels\n", category->id().stringValue().c_str(),
                padded(text(category->name()), 24).c_str(), categoryTypeName(category->type()),
                category->parentId() == -1 ? "" : ("in " + std::to_string(category->parentId()) + ", ").c_str(),
                channels ? channels->size() : 0);
  }
  auto favourites = KLChannelManager::getFavoriteChannels();
  if (!favourites) return "Favourite channels could not be listed.";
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
  if (!channels) return "Channels could not be listed: " + describe(error);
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
  const auto programs = KLEpgManager::getProgramListForChannelId(channel->id(), now);
  std::printf("Guide of %s %s today (%zu programmes):\n", channel->channelNumber().stringValue().c_str(),
              text(channel->channelName()).c_str(), programs.size());
  for (const auto& program : programs) {
    std::printf("  %s-%s  %s%s\n", timeOf(program->startDate()).c_str(), timeOf(program->endDate()).c_str(),
                program->title().c_str(), program->isCurrent() ? "   <- on air" : "");
  }
  return {};
}

std::string listRecordings() {
  const auto ids = KLRestAPIManager::sharedInstance().requestUserRecordings();
  std::printf("Recordings (%zu):\n", ids.size());
  for (const auto& id : ids) {
    auto recording = KLRecordingManager::getRecordingById(id, nullptr);
    std::printf("  %s  %s\n", id.c_str(), recording ? text(recording->title()).c_str() : "");
  }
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
  if (!products) return "Purchased products could not be listed: " + describe(error);
  std::printf("Purchased products (%zu):\n", products->size());
  for (const auto& product : *products) {
    std::printf("  %s  %s\n", text(product->title()).c_str(), product->priceDescription().c_str());
  }
  return {};
}

std::string listFilms() {
  auto page = KLRestAPIManager::sharedInstance().requestMoviesForCategory(platform::base::Any(0), 1);
  if (!page || !page->movies()) return "Films could not be listed.";
  std::printf("Films, first page (%zu of %llu):\n", page->movies()->size(),
              static_cast<unsigned long long>(page->totalMoviesCount()));
  for (const auto& film : *page->movies()) std::printf("  %s\n", text(film->title()).c_str());
  return {};
}

// Prints every pushed message from now on, as it arrives.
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

// One action: its words after the name; answers false when it took the
// script over (waiting or ending), true to go on at once.
using Action = std::function<bool(const ScriptPtr&, std::istringstream&)>;

const std::map<std::string, Action>& actions() {
  static const std::map<std::string, Action> table = {
      {"wait",
       [](const ScriptPtr& script, std::istringstream& words) {
         std::string seconds;
         words >> seconds;
         dispatch::after(platform::base::coerce::doubleValue(seconds), dispatch::main(),
                         [script] { playFrom(script); });
         return false;
       }},
      {"background",
       [](const ScriptPtr&, std::istringstream&) {
         platform::ui::Application::sharedApplication().enterBackground();
         return true;
       }},
      {"foreground",
       [](const ScriptPtr&, std::istringstream&) {
         platform::ui::Application::sharedApplication().enterForeground();
         return true;
       }},
      {"memory-warning",
       [](const ScriptPtr&, std::istringstream&) {
         platform::ui::Application::sharedApplication().receiveMemoryWarning();
         return true;
       }},
      {"quit",
       [](const ScriptPtr& script, std::istringstream&) {
         script->end(0);
         return false;
       }},
      {"sign-in",
       [](const ScriptPtr& script, std::istringstream& words) {
         std::string pin;
         words >> pin;
         inBackground(script, [pin] { return signIn(pin); });
         return false;
       }},
      {"profile",
       [](const ScriptPtr&, std::istringstream&) {
         printProfile();
         return true;
       }},
      {"devices",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, listDevices);
         return false;
       }},
      {"channels",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, listChannels);
         return false;
       }},
      {"categories",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, listCategories);
         return false;
       }},
      // "guide": today's guide of the first channel; "guide N": of channel N.
      {"guide",
       [](const ScriptPtr& script, std::istringstream& words) {
         std::string number;
         words >> number;
         inBackground(script, [number] { return showGuide(number); });
         return false;
       }},
      {"recordings",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, listRecordings);
         return false;
       }},
      {"reminders",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, listReminders);
         return false;
       }},
      {"purchases",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, listPurchases);
         return false;
       }},
      {"films",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, listFilms);
         return false;
       }},
      // "listen": print pushed messages until the app is stopped; "listen S":
      // for S seconds, then go on.
      {"listen",
       [](const ScriptPtr& script, std::istringstream& words) {
         printPushes();
         std::string seconds;
         if (!(words >> seconds)) return false;
         dispatch::after(platform::base::coerce::doubleValue(seconds), dispatch::main(),
                         [script] { playFrom(script); });
         return false;
       }},
      {"debug",
       [](const ScriptPtr&, std::istringstream&) {
         showDebugScreen();
         return true;
       }},
      {"sign-out",
       [](const ScriptPtr& script, std::istringstream&) {
         inBackground(script, signOut);
         return false;
       }},
  };
  return table;
}

void playFrom(const ScriptPtr& script) {
  while (script->next < script->lines.size()) {
    std::istringstream words(script->lines[script->next++]);
    std::string name;
    words >> name;
    if (name.empty() || name[0] == '#') continue;
    // Never log the arguments: a sign-in line carries a PIN.
    KLLogger::logInfo("Script: %@", name);
    auto found = actions().find(name);
    if (found == actions().end()) {
      KLLogger::logError("Script: unknown action %@", name);
      continue;
    }
    std::fflush(stdout);
    if (!found->second(script, words)) return;
  }
}

}  // namespace

void playScript(std::vector<std::string> lines, std::function<void(int status)> ended) {
  auto script = std::make_shared<Script>();
  script->lines = std::move(lines);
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
