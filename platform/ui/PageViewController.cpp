/*
 * Shows one child page at a time, held in pages_, and fills the root view with it.
 * setViewControllers and a completed turnPage both go through show, which changes the children,
 * the appearance state and the views and finishes in a completion block. turnPage asks the data
 * source for the neighbouring page and can also play out a turn that is given up. Pages set before
 * the view is loaded wait in pages_ until loadView places them.
 */
#include "platform/ui/PageViewController.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {

PageViewController::PageViewController(PageViewControllerTransitionStyle transitionStyle,
                                       PageViewControllerNavigationOrientation navigationOrientation,
                                       double interPageSpacing)
    : transitionStyle_(transitionStyle), orientation_(navigationOrientation), interPageSpacing_(interPageSpacing) {}

void PageViewController::loadView() {
  setView(std::make_shared<View>(Screen::mainScreen().bounds()));
  if (!pages_.empty()) placePage(pages_.front());
}

void PageViewController::viewDidLayoutSubviews() {
  if (!pages_.empty()) placePage(pages_.front());
}

// Called on load, on layout and on each change of page, so it must be repeatable: the frame and
// insets are refreshed each time, but the view is added only if it is not in the root yet.
void PageViewController::placePage(const std::shared_ptr<ViewController>& page) {
  auto root = viewIfLoaded();
  if (!root || !page) return;
  auto view = page->view();
  view->setFrame(root->bounds());
  view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  view->setSafeAreaInsets(root->safeAreaInsets());
  if (view->superviewPointer() != root.get()) root->addSubview(view);
}

// Shows `page` in place of the shown one: appearance calls while visible,
// then (after the animation) the old page leaves the children.
void PageViewController::show(const std::shared_ptr<ViewController>& page, bool animated, std::function<void()> done) {
  // Keeps the controller alive until the completion block has run.
  auto self = shared_from_this();
  auto old = pages_.empty() ? nullptr : pages_.front();
  bool visible = isVisible() && isViewLoaded();
  animated = animated && visible;
  // Showing the current page again makes no parent or appearance calls; it is only placed anew,
  // and `done` still runs.
  bool change = old != page;
  if (change && page) addChildViewController(page);
  if (change && old) old->willMoveToParentViewController(nullptr);
  if (visible && change) {
    if (old) old->beginAppearanceTransition(false, animated);
    if (page) page->beginAppearanceTransition(true, animated);
  }
  // Updated before the views are touched, so a layout pass during the change places the new page
  // and not the old one.
  pages_ = page ? std::vector{page} : std::vector<std::shared_ptr<ViewController>>{};
  if (isViewLoaded()) {
    if (change && old && old->viewIfLoaded()) old->viewIfLoaded()->removeFromSuperview();
    placePage(page);
  }
  finishTransition(animated, [self, old, page, visible, change, done = std::move(done)] {
    // Uses the visibility saved at the start, so each begin call above gets its end call.
    if (visible && change) {
      if (old) old->endAppearanceTransition();
      if (page) page->endAppearanceTransition();
    }
    if (change && old) old->removeFromParentViewController();
    if (change && page) page->didMoveToParentViewController(self);
    if (done) done();
  });
}

void PageViewController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                                            PageViewControllerNavigationDirection, bool animated,
                                            std::function<void(bool finished)> completion) {
  // Only the first controller is used; an empty list removes the shown page.
  auto page = controllers.empty() ? nullptr : controllers.front();
  show(page, animated, [completion = std::move(completion)] {
    if (completion) completion(true);
  });
}

// Returns whether a turn took place, which includes one given up. Without a current page, a data
// source or a different neighbour it returns false before the delegate hears anything.
bool PageViewController::turnPage(PageViewControllerNavigationDirection direction, bool completes) {
  if (pages_.empty()) return false;
  auto current = pages_.front();
  auto source = dataSource();
  if (!source) return false;
  auto next = direction == PageViewControllerNavigationDirection::forward
                  ? source->viewControllerAfterViewController(*this, current)
                  : source->viewControllerBeforeViewController(*this, current);
  if (!next || next == current) return false;
  auto d = delegate();
  if (d) d->willTransitionToViewControllers(*this, {next});
  if (completes) {
    show(next, false, nullptr);
    if (d) d->didFinishAnimating(*this, true, {current}, true);
    return true;
  }
  // Given up half way: the coming page showed a little and goes again.
  bool visible = isVisible() && isViewLoaded();
  addChildViewController(next);
  // Both pages start the turn and are then reversed before either ends: the coming page finishes
  // as disappeared and the current one as appeared. pages_ is left alone, so the current page
  // stays the shown one.
  if (visible) {
    current->beginAppearanceTransition(false, true);
    next->beginAppearanceTransition(true, true);
    next->beginAppearanceTransition(false, true);
    current->beginAppearanceTransition(true, true);
    next->endAppearanceTransition();
    current->endAppearanceTransition();
  }
  // The page was a child only for the length of the attempt, so it is taken out again before the
  // delegate hears that the turn was not completed.
  next->willMoveToParentViewController(nullptr);
  next->removeFromParentViewController();
  if (d) d->didFinishAnimating(*this, true, {current}, false);
  return true;
}

}  // namespace platform::ui
