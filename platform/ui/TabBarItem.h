/*
 * Holds the data a page offers for its tab; it draws nothing and tells nobody when a value
 * changes. The bar and the page's controller share one item through TabBarItemPtr, so a bar reads
 * the current values whenever it looks, and tabs are recognised by the pointer rather than by the
 * title.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace platform::ui {

class Image;

// What a controller shows in a tab bar: title, images, tag and badge.
class TabBarItem {
 public:
  TabBarItem() = default;
  // The third argument's type picks the constructor: a number sets the tag and leaves
  // selectedImage_ null, an image leaves the tag at 0.
  TabBarItem(std::optional<std::string> title, std::shared_ptr<Image> image, long tag)
      : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}
  TabBarItem(std::optional<std::string> title, std::shared_ptr<Image> image, std::shared_ptr<Image> selectedImage)
      : title_(std::move(title)), image_(std::move(image)), selectedImage_(std::move(selectedImage)) {}

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  const std::shared_ptr<Image>& image() const { return image_; }
  void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
  const std::shared_ptr<Image>& selectedImage() const { return selectedImage_; }
  void setSelectedImage(std::shared_ptr<Image> image) { selectedImage_ = std::move(image); }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  const std::optional<std::string>& badgeValue() const { return badgeValue_; }
  void setBadgeValue(std::optional<std::string> badge) { badgeValue_ = std::move(badge); }
  // A disabled item makes TabBar::tapItemAtIndex return false without calling the delegate.
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  const std::optional<std::string>& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::optional<std::string> id) { accessibilityIdentifier_ = std::move(id); }

 private:
  std::optional<std::string> title_;
  std::shared_ptr<Image> image_;
  std::shared_ptr<Image> selectedImage_;
  long tag_ = 0;
  std::optional<std::string> badgeValue_;
  bool enabled_ = true;
  std::optional<std::string> accessibilityIdentifier_;
};
using TabBarItemPtr = std::shared_ptr<TabBarItem>;

}  // namespace platform::ui
