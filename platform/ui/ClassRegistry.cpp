/*
 * Keeps one process-wide map from names to factories; the typed makers build through make and then
 * cast the result.
 */
#include "platform/ui/ClassRegistry.h"

#include <map>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

namespace {
std::map<std::string, ClassRegistry::Factory>& classes() {
  // Created on first use and never destroyed, so calls from static initialisers or during shutdown
  // still find it.
  static auto* registry = new std::map<std::string, ClassRegistry::Factory>();
  return *registry;
}
}  // namespace

void ClassRegistry::registerClass(const std::string& name, Factory factory) { classes()[name] = std::move(factory); }

void ClassRegistry::unregisterClass(const std::string& name) { classes().erase(name); }

bool ClassRegistry::hasClass(const std::string& name) { return classes().count(name) > 0; }

std::shared_ptr<Responder> ClassRegistry::make(const std::string& name) {
  auto it = classes().find(name);
  if (it == classes().end() || !it->second) return nullptr;
  // Runs a copy, so a factory that unregisters or replaces its own name does not destroy the
  // function being executed.
  Factory factory = it->second;
  return factory();
}

std::shared_ptr<ViewController> ClassRegistry::makeViewController(const std::string& name) {
  return std::dynamic_pointer_cast<ViewController>(make(name));
}

std::shared_ptr<View> ClassRegistry::makeView(const std::string& name) {
  return std::dynamic_pointer_cast<View>(make(name));
}

void ClassRegistry::reset() { classes().clear(); }

}  // namespace platform::ui
