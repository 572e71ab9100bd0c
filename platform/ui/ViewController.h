#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/Responder.h"

namespace platform::foundation {
class Bundle;
}

namespace platform::ui {

class View;
class Window;
class NavigationController;
class TabBarController;
class NavigationItem;
class TabBarItem;
class Storyboard;
class StoryboardSegue;
class PopoverPresentationController;
class TransitionCoordinator;

// How a presented controller covers what presents it, as the platform numbers them.
enum class ModalPresentationStyle : long {
  fullScreen = 0,
  pageSheet = 1,
  formSheet = 2,
  currentContext = 3,
  custom = 4,
  overFullScreen = 5,
  overCurrentContext = 6,
  popover = 7,
  none = -1,
};

enum class ModalTransitionStyle : long { coverVertical = 0, flipHorizontal = 1, crossDissolve = 2, partialCurl = 3 };

enum class StatusBarStyle : long { defaultStyle = 0, lightContent = 1, darkContent = 3 };

// Where a controller's view stands in its appearance life cycle.
enum class AppearanceState { disappeared, appearing, appeared, disappearing };

// The sender of a segue or an action: any object (a cell, a button, a record).
using Sender = std::any;

// The platform's view controller: a view loaded on first use, the appearance
// life cycle, containment of child controllers, modal presentation, segues
// and the preferences the window asks.
//
// Appearance calls. beginAppearanceTransition(appearing) calls
// viewWillAppear (viewWillDisappear) and endAppearanceTransition
// viewDidAppear (viewDidDisappear); a call that would repeat the current
// state is dropped, so every controller sees will/did in pairs. Unless
// shouldAutomaticallyForwardAppearanceMethods says no, each call is then
// forwarded to the children whose views are inside this view (the parent
// first, then its children in order). Who calls them:
// - the window, for its root controller, when it becomes visible or the root changes;
// - presentation: what lies under a full-screen presentation disappears and
//   reappears on dismissal; over-styles (overFullScreen, overCurrentContext,
//   custom, popover, form and page sheets on a tablet) leave it as it is;
// - containers (navigation and tab bar controllers) for their pages;
// - a child whose view is put into (taken out of) a window while its parent
//   is visible gets will/did appear (disappear) by itself.
// A controller's view added by hand to another view, when the controller is
// not a child of the view's owner, gets no appearance calls, as on the
// platform: its owner must forward them (begin/endAppearanceTransition).
//
// Order of a transition: the leaving controller's viewWillDisappear, the
// coming one's viewWillAppear, then the leaving one's viewDidDisappear, the
// coming one's viewDidAppear, then the completion. Animated transitions run
// the will-calls at once and the rest on the next turn of the main run loop
// (the animation's end); transitions without animation finish in the same
// turn.
//
// Main thread only.
class ViewController : public Responder, public NibOwner, public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  // The platform's initWithNibName:bundle:. With no nib name, a nib
  // registered under the class name is used when there is one.
  explicit ViewController(std::optional<std::string> nibName, const foundation::Bundle* nibBundle = nullptr);
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  // The view, loaded on first use (loadView, then viewDidLoad once).
  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded();
  // Replaces the view (null unloads it; viewDidLoad runs again on the next load).
  void setView(std::shared_ptr<View> view);
  // Makes the view: from the nib when there is one, else a plain view the
  // size of the screen. Overrides call setView and need not call the base.
  virtual void loadView();
  virtual void viewDidLoad() {}

  const std::optional<std::string>& nibName() const { return nibName_; }
  const foundation::Bundle* nibBundle() const { return nibBundle_; }
  // The storyboard this controller came from.
  std::shared_ptr<Storyboard> storyboard() const { return storyboard_.lock(); }
  void setStoryboard(const std::shared_ptr<Storyboard>& storyboard) { storyboard_ = storyboard; }
  // The storyboard's embed segues, run when the view loads (before viewDidLoad).
  void setEmbedSegueIdentifiers(std::vector<std::string> identifiers) { embedSegues_ = std::move(identifiers); }

  const std::optional<std::string>& title() const { return title_; }
  // Also the navigation item's title, and the tab bar item's when it has none.
  virtual void setTitle(std::optional<std::string> title);

  // Appearance life cycle (the base does nothing; overrides call it first, as screens do).
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void updateViewConstraints() {}
  // The window is about to take a new size: told to every controller of the
  // window (the root, what is presented, covered or not, and through the
  // base, every child, shown or not). A screen that lays its views out by
  // frames gives the coordinator a block that lays them out again; it runs
  // once the views have the new size. The base passes the call to the
  // children.
  virtual void viewWillTransitionToSize(Size size, TransitionCoordinator& coordinator);
  virtual void didReceiveMemoryWarning() {}

  AppearanceState appearanceState() const { return appearance_; }
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  bool isMovingToParentViewController() const { return movingToParent_; }
  bool isMovingFromParentViewController() const { return movingFromParent_; }

  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();
  virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

  // Containment.
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  // Calls the child's willMoveToParentViewController(this) (after taking it
  // from any other parent); the caller puts the child's view in place and
  // calls didMoveToParentViewController.
  void addChildViewController(const std::shared_ptr<ViewController>& child);
  // Calls didMoveToParentViewController(null); the caller calls
  // willMoveToParentViewController(null) before and takes the view out.
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(const std::shared_ptr<ViewController>& parent) {}
  virtual void didMoveToParentViewController(const std::shared_ptr<ViewController>& parent);

  // Presentation (see the class comment for the appearance calls). A
  // presentation asked while this controller already presents another, or
  // while a presentation or dismissal is under way, or from a controller
  // whose view is in no window, is refused with a log line (the platform's
  // warning) and its completion is not called.
  void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                             std::function<void()> completion = nullptr);
  // On the presenting controller, dismisses what it presents (and everything
  // that presents in turn); on a presented one, asks its presenter. The
  // completion runs after the appearance calls; with nothing to dismiss it
  // runs at once.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
  // What this controller (or the ancestor that presents for it) presents.
  std::shared_ptr<ViewController> presentedViewController() const;
  // What presented this controller (or its nearest presented ancestor).
  std::shared_ptr<ViewController> presentingViewController() const;
  ModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
  virtual void setModalPresentationStyle(ModalPresentationStyle style);
  ModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { modalTransitionStyle_ = style; }
  bool definesPresentationContext() const { return definesPresentationContext_; }
  void setDefinesPresentationContext(bool defines) { definesPresentationContext_ = defines; }
  bool isModalInPopover() const { return modalInPopover_; }
  void setModalInPopover(bool modal) { modalInPopover_ = modal; }
  // Made on first use while the style is popover (a constructor may set the
  // style and configure it), else null.
  std::shared_ptr<PopoverPresentationController> popoverPresentationController() const;
  Size preferredContentSize() const { return preferredContentSize_; }
  void setPreferredContentSize(Size size) { preferredContentSize_ = size; }

  // Escape on a hardware keyboard (the platform's accessibilityPerformEscape):
  // goes back as the screen's own back would and answers true, or answers
  // false to let its parent try. Window::pressEscapeKey asks the screen in
  // front, then its parents. None by default; a navigation controller pops.
  virtual bool accessibilityPerformEscape() { return false; }

  // Preferences the window and the status bar ask.
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::defaultStyle; }
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
  virtual bool shouldAutorotate() const { return true; }
  // All but upside down on a phone, all on a tablet.
  virtual std::uint64_t supportedInterfaceOrientations() const;
  // Portrait unless overridden.
  virtual long preferredInterfaceOrientationForPresentation() const;
  // Recorded: how many times the controller asked.
  void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
  int statusBarAppearanceUpdateCount() const { return statusBarUpdates_; }

  // Bar items, made on first use.
  std::shared_ptr<NavigationItem> navigationItem();
  std::shared_ptr<TabBarItem> tabBarItem();
  void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }

  // The nearest container of that kind among this controller and its parents.
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;

  // Segues of the storyboard this controller came from. performSegue runs
  // the segue without asking shouldPerformSegueWithIdentifier (as the
  // platform does for a segue started in code); an identifier the
  // storyboard does not know raises, with the platform's message.
  void performSegueWithIdentifier(const std::string& identifier, const Sender& sender);
  // A segue started by a control of the storyboard: asks
  // shouldPerformSegueWithIdentifier first. Answers whether it ran.
  bool triggerSegueWithIdentifier(const std::string& identifier, const Sender& sender);
  virtual bool shouldPerformSegueWithIdentifier(const std::string& identifier, const Sender& sender) { return true; }
  virtual void prepareForSegue(StoryboardSegue& segue, const Sender& sender) {}

  // Nib outlets: "view" sets the view; others go to the subclass (which
  // calls the base for names it does not know).
  void connectOutlet(const std::string& name, const std::shared_ptr<View>& view) override;

  // Responder chain: the view's superview, else the parent, else the presenter.
  Responder* nextResponder() const override;

  // The window the view is in, if any.
  std::shared_ptr<Window> viewWindow() const;

  // The class name (as for views) and, in outlines, the title.
  std::string className() const;
  // "Class \"title\"", the view's outline indented below it, then what this
  // controller presents.
  std::string outline() const;

  // Called by the view tree (View.cpp) when the root view of this controller
  // moves in or out of a window, and around its layout.
  void rootViewWillMoveToWindow(Window* newWindow);
  void rootViewDidMoveToWindow(Window* newWindow);
  void rootViewWillLayout() { viewWillLayoutSubviews(); }
  void rootViewDidLayout() { viewDidLayoutSubviews(); }

 protected:
  // Whether this controller shows in a window now (appeared or appearing).
  bool isVisible() const {
    return appearance_ == AppearanceState::appeared || appearance_ == AppearanceState::appearing;
  }
  // Ends a transition: now when not animated, else on the next main-loop turn.
  static void finishTransition(bool animated, std::function<void()> finish);
  // For containers: the flags their pages read during a push or pop.
  static void setMovingToParent(ViewController& controller, bool moving);
  static void setMovingFromParent(ViewController& controller, bool moving);
  // For containers: sets the list of children at once (new order; children
  // left out keep their parent until removeFromParentViewController, so they
  // still find their container during their disappearance).
  void setChildList(std::vector<std::shared_ptr<ViewController>> children) { children_ = std::move(children); }

 private:
  friend class Window;
  friend class PopoverPresentationController;
  void forwardToChildren(const std::function<void(ViewController&)>& call);
  std::shared_ptr<ViewController> presentationContext(ModalPresentationStyle style);
  ModalPresentationStyle effectivePresentationStyle() const;
  bool hidesWhatIsUnder() const;
  Rect presentedFrame(Window& window, ViewController& context) const;
  void dismissPresented(bool animated, std::function<void()> completion);
  void outlineInto(std::string& out, int depth) const;

  std::shared_ptr<View> view_;
  std::optional<std::string> nibName_;
  const foundation::Bundle* nibBundle_ = nullptr;
  std::weak_ptr<Storyboard> storyboard_;
  std::vector<std::string> embedSegues_;
  std::optional<std::string> title_;
  AppearanceState appearance_ = AppearanceState::disappeared;
  bool transitionAnimated_ = false;
  // The running transition was started by the view entering or leaving a window.
  bool windowTransition_ = false;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  bool movingToParent_ = false;
  bool movingFromParent_ = false;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::weak_ptr<ViewController> parent_;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  // What this controller's presentation made disappear, to bring back on dismissal.
  std::vector<std::weak_ptr<ViewController>> hiddenUnder_;
  // Views this presentation took out of the window, with their index there.
  std::vector<std::pair<std::shared_ptr<View>, long>> removedViews_;
  // The window this controller was presented in.
  std::weak_ptr<Window> presentationWindow_;
  bool transitionInProgress_ = false;
  ModalPresentationStyle modalPresentationStyle_ = ModalPresentationStyle::fullScreen;
  ModalTransitionStyle modalTransitionStyle_ = ModalTransitionStyle::coverVertical;
  bool definesPresentationContext_ = false;
  bool modalInPopover_ = false;
  mutable std::shared_ptr<PopoverPresentationController> popover_;
  Size preferredContentSize_;
  int statusBarUpdates_ = 0;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  bool hidesBottomBarWhenPushed_ = false;
};
using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace platform::ui
