#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class View;

// What a nib connects its outlets to: its owner (a view controller, or any
// object that loads a nib for itself). Outlets are connected by name.
class NibOwner {
 public:
  virtual ~NibOwner() = default;
  // The platform raises for an outlet the owner does not have; here it is
  // written to the system log and ignored, so a renamed outlet cannot crash
  // a screen.
  virtual void connectOutlet(const std::string& name, const std::shared_ptr<View>& view);
};

// The nibs of the app, registered in code: a name and a builder that makes
// the nib's views, connects the owner's outlets (owner->connectOutlet, which
// may be null when the nib is loaded without an owner, as cells are) and
// answers the top-level views.
//
// As the platform loads nibs, a name is first looked up with the device's
// idiom suffix ("Name~iPhone" on a phone, "Name~iPad" on a tablet), then as
// it is. After the builder, every view of the nib gets awakeFromNib.
// Main thread only.
class NibRegistry {
 public:
  using Builder = std::function<std::vector<std::shared_ptr<View>>(NibOwner* owner)>;

  static void registerNib(const std::string& name, Builder builder);
  static void unregisterNib(const std::string& name);
  // Whether a nib of that name (or its idiom variant) is registered.
  static bool hasNib(const std::string& name);
  // The registered name that loading `name` would use ("Name~iPhone" or
  // "Name"); empty when there is none.
  static std::string resolvedName(const std::string& name);

  // Builds the nib. An unknown name raises, as the platform does
  // (base::Exception "NSInternalInconsistencyException").
  static std::vector<std::shared_ptr<View>> loadNibNamed(const std::string& name, NibOwner* owner);
  // Removes every registration (tests).
  static void reset();
};

}  // namespace platform::ui
