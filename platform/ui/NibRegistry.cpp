/*
 * Keeps a process-wide table from nib names to builder functions and runs them on request. Loading
 * resolves the name for the current device, calls the builder with the owner, then wakes each
 * returned view tree from the top down.
 */
#include "platform/ui/NibRegistry.h"

#include <map>

#include "platform/base/Exception.h"
#include "platform/base/SystemLog.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {

std::map<std::string, NibRegistry::Builder>& nibs() {
  // Allocated once and never freed, so it stays usable while other static objects are destroyed at
  // exit.
  static auto* registry = new std::map<std::string, NibRegistry::Builder>();
  return *registry;
}

void awakeAll(View& view) {
  view.awakeFromNib();
  // Walks a copy of the list, so awakeFromNib may add or remove subviews without upsetting the
  // loop.
  for (auto& subview : std::vector(view.subviews())) awakeAll(*subview);
}

}  // namespace

void NibOwner::connectOutlet(const std::string& name, const std::shared_ptr<View>&) {
  base::SystemLog::write("Nib outlet '" + name + "' has no property on its owner; ignored");
}

void NibRegistry::registerNib(const std::string& name, Builder builder) { nibs()[name] = std::move(builder); }

void NibRegistry::unregisterNib(const std::string& name) { nibs().erase(name); }

// On a phone "Cell" gives "Cell~iPhone" if registered, otherwise "Cell"; an empty result means
// neither exists.
std::string NibRegistry::resolvedName(const std::string& name) {
  bool pad = Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad;
  std::string variant = name + (pad ? "~iPad" : "~iPhone");
  if (nibs().count(variant)) return variant;
  if (nibs().count(name)) return name;
  return {};
}

bool NibRegistry::hasNib(const std::string& name) { return !resolvedName(name).empty(); }

std::vector<std::shared_ptr<View>> NibRegistry::loadNibNamed(const std::string& name, NibOwner* owner) {
  std::string resolved = resolvedName(name);
  if (resolved.empty()) {
    throw base::Exception("NSInternalInconsistencyException",
                          "Could not load NIB in bundle: 'NSBundle (loaded)' with name '" + name + "'");
  }
  // A copy: a builder may register or load other nibs.
  Builder builder = nibs()[resolved];
  // An empty builder counts as a nib without views.
  std::vector<std::shared_ptr<View>> objects = builder ? builder(owner) : std::vector<std::shared_ptr<View>>{};
  for (auto& object : objects) {
    if (object) awakeAll(*object);
  }
  return objects;
}

void NibRegistry::reset() { nibs().clear(); }

}  // namespace platform::ui
