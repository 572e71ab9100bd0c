/*
 * Carries out a segue by handing its destination to the source controller according to the kind.
 * The base class leaves custom segues alone, so those act only through an override of perform.
 */
#include "platform/ui/StoryboardSegue.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

StoryboardSegue::StoryboardSegue(std::string identifier, std::shared_ptr<ViewController> source,
                                 std::shared_ptr<ViewController> destination, SegueKind kind)
    : identifier_(std::move(identifier)), source_(std::move(source)), destination_(std::move(destination)),
      kind_(kind) {}

StoryboardSegue::~StoryboardSegue() = default;

void StoryboardSegue::perform() {
  // A segue missing either end does nothing, for example one whose definition names no
  // destination.
  if (!source_ || !destination_) return;
  switch (kind_) {
    case SegueKind::show:
    case SegueKind::push:
      if (auto nav = source_->navigationController()) {
        nav->pushViewController(destination_, true);
      } else {
        source_->presentViewController(destination_, true);
      }
      break;
    case SegueKind::modal:
      source_->presentViewController(destination_, true);
      break;
    case SegueKind::embed: {
      auto container = container_ ? container_ : source_->view();
      // The child is added before its view goes in and told didMove only afterwards, the order
      // that view controller containment expects.
      source_->addChildViewController(destination_);
      auto view = destination_->view();
      view->setFrame(container->bounds());
      view->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
      container->addSubview(view);
      destination_->didMoveToParentViewController(source_);
      break;
    }
    case SegueKind::custom:
      break;
  }
}

}  // namespace platform::ui
