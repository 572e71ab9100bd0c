#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"

namespace lumidor {

class KOLCoreDataStack;

// The application delegate: the launch steps in their fixed order, the
// life-cycle events of the event bus, the record database stack of the whole
// app and the fresh-start switch of the app's settings.
class KLAppDelegate : public platform::ui::ApplicationDelegate,
                      public std::enable_shared_from_this<KLAppDelegate> {
 public:
  KLAppDelegate() = default;
  // With a storyboard's name the app starts as the phone starts it: the
  // storyboard's first screen is the root of a key window made at the end
  // of the launch.
  explicit KLAppDelegate(std::string mainStoryboardName) : mainStoryboardName_(std::move(mainStoryboardName)) {}
  ~KLAppDelegate() override;

  // The delegate of the running application, if it is one of ours.
  static std::shared_ptr<KLAppDelegate> current();

  bool didFinishLaunchingWithOptions(platform::ui::Application& application) override;
  void applicationWillResignActive(platform::ui::Application& application) override;
  void applicationDidEnterBackground(platform::ui::Application& application) override;
  void applicationWillEnterForeground(platform::ui::Application& application) override;
  void applicationDidBecomeActive(platform::ui::Application& application) override;
  void applicationWillTerminate(platform::ui::Application& application) override;
  std::uint64_t supportedInterfaceOrientationsForWindow(platform::ui::Application& application,
                                                        const std::shared_ptr<platform::ui::Window>& window) override;

  // Created on first read and kept for the life of the process.
  std::shared_ptr<KOLCoreDataStack> coreDataStack();

  std::shared_ptr<platform::ui::Window> window;

  // Reacts to every user-defaults change: the fresh-start switch.
  void p_manageAppSettings();

 private:
  void p_showMainStoryboard();

  std::string mainStoryboardName_;
  // Its screens find their segues through it for the life of the app.
  std::shared_ptr<platform::ui::Storyboard> mainStoryboard_;
  std::mutex stackMutex_;
  std::shared_ptr<KOLCoreDataStack> coreDataStack_;
};

}  // namespace lumidor
