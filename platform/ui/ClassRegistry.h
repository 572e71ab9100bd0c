#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class Responder;
class View;
class ViewController;

// Class names to factories: the role of looking a class up by its name. The
// app registers its screens, views and cells under the names its data uses,
// and makes them from those names. Main thread only.
class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Responder>()>;

  static void registerClass(const std::string& name, Factory factory);
  // Registers T (made with its default constructor) under `name`.
  template <class T>
  static void registerClass(const std::string& name) {
    registerClass(name, [] { return std::static_pointer_cast<Responder>(std::make_shared<T>()); });
  }
  static void unregisterClass(const std::string& name);
  static bool hasClass(const std::string& name);

  // A new object of the named class; null for an unknown name (as looking up
  // an unknown class answers nil).
  static std::shared_ptr<Responder> make(const std::string& name);
  // The same, null also when the object is not of the asked kind.
  static std::shared_ptr<ViewController> makeViewController(const std::string& name);
  static std::shared_ptr<View> makeView(const std::string& name);

  // Removes every registration (tests).
  static void reset();
};

}  // namespace platform::ui
