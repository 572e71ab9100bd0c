#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/StoryboardSegue.h"

namespace platform::foundation {
class Bundle;
}

namespace platform::ui {

class ViewController;

// A storyboard of the app, registered in code (the scenes' layout is the
// controllers' own): the initial controller, the scenes by identifier, and
// the segues by identifier with their destination and kind.
struct StoryboardDefinition {
  using Factory = std::function<std::shared_ptr<ViewController>()>;
  using SegueFactory = std::function<std::shared_ptr<StoryboardSegue>(
      const std::string& identifier, std::shared_ptr<ViewController> source,
      std::shared_ptr<ViewController> destination)>;

  struct Segue {
    Factory destination;
    // Or the identifier of a scene of this storyboard (its embed segues apply).
    std::string destinationIdentifier;
    SegueKind kind = SegueKind::show;
    // A custom segue's class (kind custom); null runs a plain segue of the kind.
    SegueFactory makeSegue;
    // Embed segues: the tag of the source's container view (0: the source's view).
    long containerViewTag = 0;
  };

  Factory initial;
  std::map<std::string, Factory> scenes;
  std::map<std::string, Segue> segues;
  // Embed segues of a scene (by identifier; "" is the initial scene): they
  // run, in this order, when its controller loads its view, before viewDidLoad.
  std::map<std::string, std::vector<std::string>> embedSeguesByScene;
};

// The platform's storyboard over the registry of definitions. Controllers it
// makes know it (ViewController::storyboard), so their segues find their
// destinations. Main thread only.
class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  static void registerStoryboard(const std::string& name, StoryboardDefinition definition);
  static void unregisterStoryboard(const std::string& name);
  // Removes every registration (tests).
  static void reset();

  // An unknown name raises, as the platform does.
  static std::shared_ptr<Storyboard> storyboardWithName(const std::string& name,
                                                        const foundation::Bundle* bundle = nullptr);

  const std::string& name() const { return name_; }

  // Null when the storyboard has no initial controller.
  std::shared_ptr<ViewController> instantiateInitialViewController();
  // An unknown identifier raises (base::Exception "NSInvalidArgumentException"
  // with the platform's message).
  std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);

  // A new segue of that identifier from `source` with a new destination;
  // null for an identifier the storyboard does not know.
  std::shared_ptr<StoryboardSegue> segueWithIdentifier(const std::string& identifier,
                                                       const std::shared_ptr<ViewController>& source);

  explicit Storyboard(std::string name, StoryboardDefinition definition);

 private:
  std::shared_ptr<ViewController> adopt(std::shared_ptr<ViewController> controller,
                                        const std::optional<std::string>& scene);

  std::string name_;
  StoryboardDefinition definition_;
};

}  // namespace platform::ui
