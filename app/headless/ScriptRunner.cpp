#include "headless/ScriptRunner.h"

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <utility>

#include "core/KLInitializationManager.h"
#include "core/KLLogger.h"
#include "middleware/KLDeviceManager.h"
#include "middleware/KLUser.h"
#include "middleware/KLUserManager.h"
#include "middleware/UserDevice.h"
#include "platform/base/Coerce.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"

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
         "    sign-in PIN, profile, devices, sign-out\n";
}

}  // namespace lumidor::headless
