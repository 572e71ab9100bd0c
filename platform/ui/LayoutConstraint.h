#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class View;

enum class LayoutAttribute {
  notAnAttribute, left, right, top, bottom, leading, trailing, width, height, centerX, centerY,
  lastBaseline, firstBaseline,
};
enum class LayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };

// Priorities, as the platform numbers them.
inline constexpr float kLayoutPriorityRequired = 1000;
inline constexpr float kLayoutPriorityDefaultHigh = 750;
inline constexpr float kLayoutPriorityDefaultLow = 250;

// A layout constraint kept as a record: screens add, find, change and remove
// constraints; nothing solves them (frames do the layout).
// first.attribute relation second.attribute × multiplier + constant.
// The items are weak, as the platform keeps them from owning their views.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
 public:
  LayoutConstraint() = default;
  virtual ~LayoutConstraint() = default;

  static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& view1,
                                                              LayoutAttribute attr1, LayoutRelation relation,
                                                              const std::shared_ptr<View>& view2,
                                                              LayoutAttribute attr2, double multiplier,
                                                              double constant);

  // The simple visual formats screens write: an optional "H:" or "V:", an
  // optional superview edge "|" with a spacing ("-N-", "-" for the
  // standard 8, nothing for 0), views "[name]" or "[name(N)]" ("(>=N)",
  // "(<=N)", "(==N)" too; N a number or a metrics name) joined by spacings,
  // and an optional closing "|". Horizontal edges are leading and trailing.
  // A format it cannot read, or a name missing from `views`, gives no
  // constraints (the platform raises; we stay up and leave the layout as it
  // was).
  static std::vector<std::shared_ptr<LayoutConstraint>> constraintsWithVisualFormat(
      const std::string& format, const std::map<std::string, double>& metrics,
      const std::map<std::string, std::shared_ptr<View>>& views);

  // Activates or deactivates each one.
  static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

  std::shared_ptr<View> firstItem() const { return firstItem_.lock(); }
  std::shared_ptr<View> secondItem() const { return secondItem_.lock(); }
  LayoutAttribute firstAttribute() const { return firstAttribute_; }
  LayoutAttribute secondAttribute() const { return secondAttribute_; }
  LayoutRelation relation() const { return relation_; }
  double multiplier() const { return multiplier_; }
  double constant() const { return constant_; }
  void setConstant(double constant) { constant_ = constant; }
  float priority() const { return priority_; }
  void setPriority(float priority) { priority_ = priority; }
  const std::optional<std::string>& identifier() const { return identifier_; }
  void setIdentifier(std::optional<std::string> identifier) { identifier_ = std::move(identifier); }

  // Active while a view holds it: the first item or one of its ancestors
  // (where addConstraint or setActive put it).
  bool isActive() const;
  // Activating installs it on the nearest common ancestor of its items (the
  // first item alone when there is no second); items without a common
  // ancestor, or an item gone, leave it inactive (the platform raises).
  // Deactivating removes it from the view that holds it.
  void setActive(bool active);

 private:
  View* holder() const;

  std::weak_ptr<View> firstItem_;
  std::weak_ptr<View> secondItem_;
  LayoutAttribute firstAttribute_ = LayoutAttribute::notAnAttribute;
  LayoutAttribute secondAttribute_ = LayoutAttribute::notAnAttribute;
  LayoutRelation relation_ = LayoutRelation::equal;
  double multiplier_ = 1;
  double constant_ = 0;
  float priority_ = kLayoutPriorityRequired;
  std::optional<std::string> identifier_;
};
using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

}  // namespace platform::ui
