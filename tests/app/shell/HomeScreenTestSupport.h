#pragma once
// The home area's screens against the simulated middleware: the demo
// household's profile signed in on both request roads, the routed screens
// as doubles, and a container that records what the screen opens.
#include <memory>

#include "BaseScreenDoubles.h"
#include "ShellTestSupport.h"
#include "middleware/signin/KLDeviceManager.h"
#include "pipeline/KolvaneSdk.h"

namespace lumidor::testing {

class HomeScreenTest : public ShellScreenTest {
 protected:
  void SetUp() override {
    ShellScreenTest::SetUp();
    shelltest::registerRoutedScreenDoubles();
    ASSERT_TRUE(signIn("482915"));
    KolvaneSdk::sharedInstance().setUserDataWithUserManager(users(), KLDeviceManager::sharedInstance());
  }
  // The screen, its delegate the recording container, shown in a window.
  template <class T>
  std::shared_ptr<T> openScreen() {
    container = std::make_shared<shelltest::ContainerDouble>();
    auto screen = std::make_shared<T>();
    screen->setDelegate(container);
    return show(screen);
  }
  std::shared_ptr<shelltest::ContainerDouble> container;
};

}  // namespace lumidor::testing
