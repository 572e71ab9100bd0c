#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Image;
class Label;
class ImageView;

enum class ButtonType { custom, system, detailDisclosure, infoLight, infoDark, contactAdd };

// Which way a button lays its image and title: forceRightToLeft puts the
// title first and the image after it (at the right), as a right-to-left
// layout does; the others keep the image before the title.
enum class SemanticContentAttribute { unspecified, playback, spatial, forceLeftToRight, forceRightToLeft };

// A button: per-state title, attributed title, title colour, image and
// background image, shown through its title label and image view (both
// subviews, kept in step with the present state).
//
// A value asked for a state that has none falls back as on the platform:
// a combined state with "highlighted" tries the state without it, then
// every state falls back to the normal one. The title label's font is the
// system font of 15 points; the default title colour is white for custom
// buttons and the tint colour for system ones, which turn grey while
// disabled unless a colour was set for the disabled state itself.
//
// Layout: the content rectangle is the bounds less contentEdgeInsets; image
// then title sit side by side in it by the content alignments, each moved by
// its own edge insets (the image placed in the content rectangle less
// imageEdgeInsets, the title in the one less titleEdgeInsets); with
// SemanticContentAttribute::forceRightToLeft the title comes first.
class Button : public Control {
 public:
  // The title colour of a disabled system button.
  static inline const Color disabledTitleColor = Color::colorWithWhite(0.6, 1);

  static std::shared_ptr<Button> buttonWithType(ButtonType type);

  Button();
  explicit Button(Rect frame);
  Button(ButtonType type, Rect frame);

  ButtonType buttonType() const { return type_; }

  void setTitle(std::optional<std::string> title, std::uint32_t state);
  std::optional<std::string> titleForState(std::uint32_t state) const;
  void setAttributedTitle(std::optional<AttributedString> title, std::uint32_t state);
  std::optional<AttributedString> attributedTitleForState(std::uint32_t state) const;
  void setTitleColor(std::optional<Color> color, std::uint32_t state);
  Color titleColorForState(std::uint32_t state) const;
  void setImage(std::shared_ptr<Image> image, std::uint32_t state);
  std::shared_ptr<Image> imageForState(std::uint32_t state) const;
  void setBackgroundImage(std::shared_ptr<Image> image, std::uint32_t state);
  std::shared_ptr<Image> backgroundImageForState(std::uint32_t state) const;

  // For the present state.
  std::optional<std::string> currentTitle() const;
  std::optional<AttributedString> currentAttributedTitle() const;
  Color currentTitleColor() const;
  std::shared_ptr<Image> currentImage() const;
  std::shared_ptr<Image> currentBackgroundImage() const;

  const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
  const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

  EdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
  void setContentEdgeInsets(EdgeInsets insets);
  EdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
  void setTitleEdgeInsets(EdgeInsets insets);
  EdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
  void setImageEdgeInsets(EdgeInsets insets);
  bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
  void setAdjustsImageWhenHighlighted(bool adjusts) {
    if (adjustsImageWhenHighlighted_ == adjusts) return;
    adjustsImageWhenHighlighted_ = adjusts;
    noteContentChanged(*this);
  }
  bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
  void setAdjustsImageWhenDisabled(bool adjusts) {
    if (adjustsImageWhenDisabled_ == adjusts) return;
    adjustsImageWhenDisabled_ = adjusts;
    noteContentChanged(*this);
  }
  bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
  void setShowsTouchWhenHighlighted(bool shows) { showsTouchWhenHighlighted_ = shows; }
  SemanticContentAttribute semanticContentAttribute() const { return semantic_; }
  void setSemanticContentAttribute(SemanticContentAttribute attribute);
  void setTintColor(std::optional<Color> color) override;

  // Geometry, overridable as on the platform.
  virtual Rect contentRectForBounds(Rect bounds) const;
  virtual Rect titleRectForContentRect(Rect contentRect) const;
  virtual Rect imageRectForContentRect(Rect contentRect) const;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;
  void layoutSubviews() override;

 protected:
  void stateDidChange() override;
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  template <class T>
  struct StateTable {
    std::map<std::uint32_t, T> values;
    void set(std::uint32_t state, std::optional<T> value);
    const T* find(std::uint32_t state) const;
  };
  void updateContent();
  Size titleSize() const;
  Size imageSize() const;
  // The x of the image and the title for a horizontal alignment, the width of the pair given.
  double startX(Rect box, double width) const;
  double startY(Rect box, double height) const;
  bool imageAfterTitle() const;

  ButtonType type_ = ButtonType::custom;
  StateTable<std::string> titles_;
  StateTable<AttributedString> attributedTitles_;
  StateTable<Color> titleColors_;
  StateTable<std::shared_ptr<Image>> images_;
  StateTable<std::shared_ptr<Image>> backgroundImages_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
  EdgeInsets contentEdgeInsets_;
  EdgeInsets titleEdgeInsets_;
  EdgeInsets imageEdgeInsets_;
  SemanticContentAttribute semantic_ = SemanticContentAttribute::unspecified;
  bool adjustsImageWhenHighlighted_ = true;
  bool adjustsImageWhenDisabled_ = true;
  bool showsTouchWhenHighlighted_ = false;
};
using ButtonPtr = std::shared_ptr<Button>;

}  // namespace platform::ui
