/*
 * Holds a set of device facts for the whole process, each with a default and a setter. Every
 * getter and setter takes the one mutex in State, and getters return copies, so callers keep
 * nothing that another thread can change. Reading two facts takes two locks, so they may come from
 * either side of a change.
 */
#include "platform/ui/Device.h"

#include <unistd.h>

#include <climits>
#include <mutex>

namespace platform::ui {

namespace {

std::string hostName() {
  // The buffer is zeroed and its last byte is kept out of the call, so the text ends in a null
  // even if the name is cut short.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "Lumidor device";
  return buffer;
}

}  // namespace

struct Device::State {
  mutable std::mutex mutex;
  UserInterfaceIdiom idiom = UserInterfaceIdiom::phone;
  std::string model;  // empty: follow the idiom
  std::string name = hostName();
  std::string systemName = "iOS";
  std::string systemVersion = "12.4";
  UserInterfaceLayoutDirection layoutDirection = UserInterfaceLayoutDirection::leftToRight;
};

Device& Device::currentDevice() {
  // Never deleted, so it stays usable while other static objects are destroyed at exit.
  static Device* device = new Device();
  return *device;
}

Device::Device() : state_(std::make_unique<State>()) {}

UserInterfaceIdiom Device::userInterfaceIdiom() const {
  std::lock_guard lock(state_->mutex);
  return state_->idiom;
}

void Device::setUserInterfaceIdiom(UserInterfaceIdiom idiom) {
  std::lock_guard lock(state_->mutex);
  state_->idiom = idiom;
}

std::string Device::model() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->model.empty()) return state_->model;
  // An unspecified idiom counts as a phone here.
  return state_->idiom == UserInterfaceIdiom::pad ? "iPad" : "iPhone";
}

void Device::setModel(std::string model) {
  std::lock_guard lock(state_->mutex);
  state_->model = std::move(model);
}

std::string Device::name() const {
  std::lock_guard lock(state_->mutex);
  return state_->name;
}

void Device::setName(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->name = std::move(name);
}

std::string Device::systemName() const {
  std::lock_guard lock(state_->mutex);
  return state_->systemName;
}

void Device::setSystemName(std::string name) {
  std::lock_guard lock(state_->mutex);
  state_->systemName = std::move(name);
}

std::string Device::systemVersion() const {
  std::lock_guard lock(state_->mutex);
  return state_->systemVersion;
}

void Device::setSystemVersion(std::string version) {
  std::lock_guard lock(state_->mutex);
  state_->systemVersion = std::move(version);
}

UserInterfaceLayoutDirection Device::userInterfaceLayoutDirection() const {
  std::lock_guard lock(state_->mutex);
  return state_->layoutDirection;
}

void Device::setUserInterfaceLayoutDirection(UserInterfaceLayoutDirection direction) {
  std::lock_guard lock(state_->mutex);
  state_->layoutDirection = direction;
}

void Device::reset() {
  // Built before the lock, so the host name is looked up again without holding up other threads.
  // The fields are copied one by one because the mutex makes State unassignable.
  State fresh;
  std::lock_guard lock(state_->mutex);
  state_->idiom = fresh.idiom;
  state_->model = fresh.model;
  state_->name = fresh.name;
  state_->systemName = fresh.systemName;
  state_->systemVersion = fresh.systemVersion;
  state_->layoutDirection = fresh.layoutDirection;
}

}  // namespace platform::ui
