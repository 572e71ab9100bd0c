#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Image;
class View;

// A button of a navigation bar or toolbar: a title or an image, or a custom
// view, and the action it sends when pressed. Nothing is drawn; `press`
// plays a tap.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  enum class Style { plain, bordered, done };
  enum class SystemItem { none, done, cancel, edit, save, add, flexibleSpace, fixedSpace, action, search, refresh };
  using Action = std::function<void(BarButtonItem& sender)>;

  BarButtonItem() = default;
  BarButtonItem(std::optional<std::string> title, Style style, Action action = nullptr);
  BarButtonItem(std::shared_ptr<Image> image, Style style, Action action = nullptr);
  explicit BarButtonItem(std::shared_ptr<View> customView);
  BarButtonItem(SystemItem systemItem, Action action = nullptr);

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
  Style style() const { return style_; }
  void setStyle(Style style) { style_ = style; }
  SystemItem systemItem() const { return systemItem_; }
  const std::shared_ptr<View>& customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> view) { customView_ = std::move(view); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label) { accessibilityLabel_ = std::move(label); }

  // Target-action: the target is kept weakly by address only, as a record.
  void setTarget(const void* target) { target_ = target; }
  const void* target() const { return target_; }
  const Action& action() const { return action_; }
  void setAction(Action action) { action_ = std::move(action); }

  // A tap: sends the action when the item is enabled; answers whether it did.
  bool press();

  // "BarButtonItem \"Title\"" (or the system item, or "custom").
  std::string description() const;

 private:
  std::optional<std::string> title_;
  std::shared_ptr<Image> image_;
  Style style_ = Style::plain;
  SystemItem systemItem_ = SystemItem::none;
  std::shared_ptr<View> customView_;
  bool enabled_ = true;
  long tag_ = 0;
  std::optional<std::string> accessibilityLabel_;
  const void* target_ = nullptr;
  Action action_;
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

}  // namespace platform::ui
