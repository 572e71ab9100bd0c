// What the benchmarks that drive screens share: a home of their own, a
// quiet tablet in landscape, and the demo household signed in to the
// simulated middleware in the same process.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "platform/base/LogOutput.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "sim/Middleware.h"

namespace lumidor::bench {

// A fresh home under /tmp unless LUMIDOR_HOME names one; first thing in main.
inline void useOwnHome() {
  char home[] = "/tmp/lumidor-bench-XXXXXX";
  if (!std::getenv("LUMIDOR_HOME") && mkdtemp(home)) setenv("LUMIDOR_HOME", home, 1);
}

// No log output (the terminal is not measured), a tablet of 1024 x 768.
inline void quietTablet() {
  platform::base::LogOutput::discard();
  platform::ui::Device::currentDevice().setUserInterfaceIdiom(platform::ui::UserInterfaceIdiom::pad);
  platform::ui::Screen::mainScreen().setBoundsSize({1024, 768});
}

// Starts `sim`, points the app at it, runs `beforePin` (what is shown
// before the PIN is typed, if anything) and signs the demo household in
// with its PIN; the simulator's port.
inline int signInDemoHousehold(sim::Middleware& sim, const std::function<void()>& beforePin = nullptr) {
  const int port = sim.start();
  KLConfigurationManager::sharedInstance().updateServerConfig("http://127.0.0.1:" + std::to_string(port), "");
  if (beforePin) beforePin();
  auto& users = KLUserManager::sharedInstance();
  if (!users.authorizeUserWithPin("482915", nullptr)) std::fprintf(stderr, "the demo household did not sign in\n");
  KolvaneSdk::sharedInstance().setUserDataWithUserManager(users, KLDeviceManager::sharedInstance());
  return port;
}

}  // namespace lumidor::bench
