/*
 * Turns registered definitions into live controllers and segues. Registration fills one
 * process-wide map by name; storyboardWithName copies a definition out of it into a new
 * Storyboard, which then works from that copy alone. Controllers come from the definition's
 * factories and pass through adopt, which ties them to their storyboard and hands over their
 * scene's embed segues. segueWithIdentifier builds the destination the same way but leaves it to
 * the caller to perform the segue.
 */
#include "platform/ui/Storyboard.h"

#include "platform/base/Exception.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {
std::map<std::string, StoryboardDefinition>& boards() {
  // Allocated once on first use and never deleted, so other static objects can still reach the map
  // while the process shuts down.
  static auto* registry = new std::map<std::string, StoryboardDefinition>();
  return *registry;
}
}  // namespace

void Storyboard::registerStoryboard(const std::string& name, StoryboardDefinition definition) {
  boards()[name] = std::move(definition);
}

void Storyboard::unregisterStoryboard(const std::string& name) { boards().erase(name); }

void Storyboard::reset() { boards().clear(); }

Storyboard::Storyboard(std::string name, StoryboardDefinition definition)
    : name_(std::move(name)), definition_(std::move(definition)) {}

std::shared_ptr<Storyboard> Storyboard::storyboardWithName(const std::string& name, const foundation::Bundle*) {
  auto it = boards().find(name);
  if (it == boards().end()) {
    throw base::Exception("NSInvalidArgumentException",
                          "Could not find a storyboard named '" + name + "' in bundle NSBundle (loaded)");
  }
  // The definition is copied, so registering the name again or resetting leaves this storyboard
  // unchanged.
  return std::make_shared<Storyboard>(name, it->second);
}

std::shared_ptr<ViewController> Storyboard::adopt(std::shared_ptr<ViewController> controller,
                                                  const std::optional<std::string>& scene) {
  if (!controller) return controller;
  // shared_from_this needs a shared_ptr to own the storyboard already; one built on the stack
  // would throw here.
  controller->setStoryboard(shared_from_this());
  if (!scene) return controller;
  auto it = definition_.embedSeguesByScene.find(*scene);
  if (it != definition_.embedSeguesByScene.end()) controller->setEmbedSegueIdentifiers(it->second);
  return controller;
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
  if (!definition_.initial) return nullptr;
  return adopt(definition_.initial(), std::string());
}

std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
  auto it = definition_.scenes.find(identifier);
  if (it == definition_.scenes.end() || !it->second) {
    throw base::Exception("NSInvalidArgumentException", "Storyboard (<Storyboard: " + name_ +
                                                            ">) doesn't contain a view controller with identifier '" +
                                                            identifier + "'");
  }
  return adopt(it->second(), identifier);
}

std::shared_ptr<StoryboardSegue> Storyboard::segueWithIdentifier(const std::string& identifier,
                                                                 const std::shared_ptr<ViewController>& source) {
  auto it = definition_.segues.find(identifier);
  if (it == definition_.segues.end()) return nullptr;
  const auto& def = it->second;
  std::shared_ptr<ViewController> destination;
  if (def.destination) {
    // A direct factory wins over destinationIdentifier and has no scene, so its controller gets no
    // embed segue identifiers.
    destination = adopt(def.destination(), std::nullopt);
  } else if (!def.destinationIdentifier.empty()) {
    destination = instantiateViewControllerWithIdentifier(def.destinationIdentifier);
  }
  std::shared_ptr<StoryboardSegue> segue;
  if (def.makeSegue) segue = def.makeSegue(identifier, source, destination);
  // Also covers a makeSegue that returns null.
  if (!segue) segue = std::make_shared<StoryboardSegue>(identifier, source, destination, def.kind);
  if (def.kind == SegueKind::embed && source) {
    auto root = source->view();
    auto container = def.containerViewTag != 0 ? root->viewWithTag(def.containerViewTag) : nullptr;
    // A tag that matches no view falls back to the source's whole view.
    segue->setContainerView(container ? container : root);
  }
  return segue;
}

}  // namespace platform::ui
