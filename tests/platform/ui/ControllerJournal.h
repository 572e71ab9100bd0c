#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::testing {

// One list of what the controllers of a test heard, in order.
struct ControllerJournal {
  std::vector<std::string> entries;
  void add(std::string entry) { entries.push_back(std::move(entry)); }
  // The entries since the last take, and a fresh start.
  std::vector<std::string> take() {
    auto out = std::move(entries);
    entries.clear();
    return out;
  }
};

// A controller that writes its life cycle into a journal as "name.call";
// appearance calls made while moving to or from a parent, or while being
// presented or dismissed, carry "+moving"/"+presented" marks.
template <class Base = platform::ui::ViewController>
class Recording : public Base {
 public:
  template <class... Args>
  Recording(std::shared_ptr<ControllerJournal> journal, std::string name, Args&&... args)
      : Base(std::forward<Args>(args)...), journal_(std::move(journal)), name_(std::move(name)) {}

  void viewDidLoad() override {
    Base::viewDidLoad();
    log("viewDidLoad");
  }
  void viewWillAppear(bool animated) override {
    Base::viewWillAppear(animated);
    log("willAppear" + marks());
  }
  void viewDidAppear(bool animated) override {
    Base::viewDidAppear(animated);
    log("didAppear" + marks());
  }
  void viewWillDisappear(bool animated) override {
    Base::viewWillDisappear(animated);
    log("willDisappear" + marks());
  }
  void viewDidDisappear(bool animated) override {
    Base::viewDidDisappear(animated);
    log("didDisappear" + marks());
  }
  void didReceiveMemoryWarning() override {
    Base::didReceiveMemoryWarning();
    log("memoryWarning");
  }
  void willMoveToParentViewController(const std::shared_ptr<platform::ui::ViewController>& parent) override {
    Base::willMoveToParentViewController(parent);
    log(parent ? "willMoveTo" : "willMoveToNil");
  }
  void didMoveToParentViewController(const std::shared_ptr<platform::ui::ViewController>& parent) override {
    Base::didMoveToParentViewController(parent);
    log(parent ? "didMoveTo" : "didMoveToNil");
  }

  const std::string& name() const { return name_; }

 protected:
  void log(const std::string& call) { journal_->add(name_ + "." + call); }

 private:
  std::string marks() const {
    std::string m;
    if (this->isMovingToParentViewController()) m += "+movingTo";
    if (this->isMovingFromParentViewController()) m += "+movingFrom";
    if (this->isBeingPresented()) m += "+presented";
    if (this->isBeingDismissed()) m += "+dismissed";
    return m;
  }
  std::shared_ptr<ControllerJournal> journal_;
  std::string name_;
};
using RecordingController = Recording<>;

// Runs the main run loop until the queue is empty (animated transitions end there).
inline void settle() {
  for (int i = 0; i < 10 && platform::dispatch::drainMain() > 0; ++i) {
  }
}

// A visible key window with `root` as its root controller.
inline std::shared_ptr<platform::ui::Window> showInWindow(const std::shared_ptr<platform::ui::ViewController>& root) {
  auto window = std::make_shared<platform::ui::Window>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  return window;
}

}  // namespace platform::testing
