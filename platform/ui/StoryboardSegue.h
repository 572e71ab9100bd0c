#pragma once
#include <memory>
#include <string>

namespace platform::ui {

class ViewController;
class View;

// The kinds of segue a storyboard draws: show and push put the destination
// on the source's navigation controller (show presents when there is none),
// modal presents it, embed makes it a child shown in a container view of
// the source, custom runs the segue's own perform.
enum class SegueKind { show, push, modal, custom, embed };

// A transition from a source controller to a destination one. Subclasses
// (a storyboard's custom segues) override perform.
class StoryboardSegue {
 public:
  StoryboardSegue(std::string identifier, std::shared_ptr<ViewController> source,
                  std::shared_ptr<ViewController> destination, SegueKind kind = SegueKind::custom);
  virtual ~StoryboardSegue();

  const std::string& identifier() const { return identifier_; }
  const std::shared_ptr<ViewController>& sourceViewController() const { return source_; }
  const std::shared_ptr<ViewController>& destinationViewController() const { return destination_; }
  SegueKind kind() const { return kind_; }

  // For embed segues: the view of the source that holds the destination's
  // view (the source's view when unset).
  void setContainerView(std::shared_ptr<View> view) { container_ = std::move(view); }

  // Runs the transition of the kind (custom segues: nothing unless overridden).
  virtual void perform();

 private:
  std::string identifier_;
  std::shared_ptr<ViewController> source_;
  std::shared_ptr<ViewController> destination_;
  SegueKind kind_;
  std::shared_ptr<View> container_;
};

}  // namespace platform::ui
