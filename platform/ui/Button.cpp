/*
 * Resolves a button's title, colour and images for its present state and mirrors them into a label
 * and an image view. Content setters store a value in a table keyed by state and then run
 * updateContent, which looks the present state up again, refills both subviews and asks for
 * layout. layoutSubviews later derives the two frames from the same measured sizes that
 * sizeThatFits adds up. Inset and direction setters ask for layout alone, since they change no
 * content.
 */
#include "platform/ui/Button.h"

#include <algorithm>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace platform::ui {

namespace {
constexpr double kTitleFontSize = 15;
}

template <class T>
void Button::StateTable<T>::set(std::uint32_t state, std::optional<T> value) {
  // An empty optional erases the entry, so later lookups fall back again. An empty string is a
  // value like others: it is stored and stops the fallback.
  if (value) {
    values[state] = std::move(*value);
  } else {
    values.erase(state);
  }
}

template <class T>
const T* Button::StateTable<T>::find(std::uint32_t state) const {
  // Highlighted|selected without an entry tries selected, then normal; highlighted alone goes
  // straight to normal. Other combinations are not taken apart: selected|disabled without its own
  // entry goes to normal. The pointer leads into the map and holds until that entry is erased, so
  // the callers copy the value at once.
  if (auto it = values.find(state); it != values.end()) return &it->second;
  if ((state & ControlStateHighlighted) && state != ControlStateHighlighted) {
    if (auto it = values.find(state & ~ControlStateHighlighted); it != values.end()) return &it->second;
  }
  if (auto it = values.find(ControlStateNormal); it != values.end()) return &it->second;
  return nullptr;
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(type, Rect()); }

Button::Button() : Button(ButtonType::custom, Rect()) {}

Button::Button(Rect frame) : Button(ButtonType::custom, frame) {}

Button::Button(ButtonType type, Rect frame)
    : Control(frame), type_(type), titleLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()) {
  titleLabel_->setFont(Font::systemFontOfSize(kTitleFontSize));
  titleLabel_->setHidden(true);
  imageView_->setHidden(true);
  imageView_->setContentMode(ContentMode::center);
  // The image view goes in first, so the label lies above it where insets make the two overlap.
  addSubview(imageView_);
  addSubview(titleLabel_);
  setOpaque(false);
  updateContent();
}

void Button::setTitle(std::optional<std::string> title, std::uint32_t state) {
  titles_.set(state, std::move(title));
  updateContent();
}

std::optional<std::string> Button::titleForState(std::uint32_t state) const {
  if (auto* title = titles_.find(state)) return *title;
  return std::nullopt;
}

void Button::setAttributedTitle(std::optional<AttributedString> title, std::uint32_t state) {
  attributedTitles_.set(state, std::move(title));
  updateContent();
}

std::optional<AttributedString> Button::attributedTitleForState(std::uint32_t state) const {
  if (auto* title = attributedTitles_.find(state)) return *title;
  return std::nullopt;
}

void Button::setTitleColor(std::optional<Color> color, std::uint32_t state) {
  titleColors_.set(state, color);
  updateContent();
}

Color Button::titleColorForState(std::uint32_t state) const {
  // A disabled system button greys its title whatever its normal colour.
  if (type_ != ButtonType::custom && (state & ControlStateDisabled) && !titleColors_.values.count(state) &&
      !titleColors_.values.count(ControlStateDisabled)) {
    // An entry for this exact state, or one for plain disabled, turns the grey off. A system
    // button with just a normal colour therefore still goes grey when it is disabled|selected.
    return disabledTitleColor;
  }
  if (auto* color = titleColors_.find(state)) return *color;
  return type_ == ButtonType::custom ? Color::whiteColor() : tintColor();
}

void Button::setImage(std::shared_ptr<Image> image, std::uint32_t state) {
  // A null image erases the entry. Stored as a null pointer it would be found by the lookup and
  // hide the normal image instead of falling back to it.
  images_.set(state, image ? std::optional(std::move(image)) : std::nullopt);
  updateContent();
}

std::shared_ptr<Image> Button::imageForState(std::uint32_t state) const {
  auto* image = images_.find(state);
  return image ? *image : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, std::uint32_t state) {
  backgroundImages_.set(state, image ? std::optional(std::move(image)) : std::nullopt);
  updateContent();
}

std::shared_ptr<Image> Button::backgroundImageForState(std::uint32_t state) const {
  auto* image = backgroundImages_.find(state);
  return image ? *image : nullptr;
}

std::optional<std::string> Button::currentTitle() const {
  // An attributed title wins over a plain one even when it comes from the fallback: with an
  // attributed title for normal and a plain one for highlighted, the highlighted button still
  // shows the attributed one.
  if (auto attributed = currentAttributedTitle()) return attributed->string();
  return titleForState(state());
}
std::optional<AttributedString> Button::currentAttributedTitle() const { return attributedTitleForState(state()); }
Color Button::currentTitleColor() const { return titleColorForState(state()); }
std::shared_ptr<Image> Button::currentImage() const { return imageForState(state()); }
std::shared_ptr<Image> Button::currentBackgroundImage() const { return backgroundImageForState(state()); }

void Button::setContentEdgeInsets(EdgeInsets insets) {
  contentEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
  titleEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
  imageEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setTintColor(std::optional<Color> color) {
  Control::setTintColor(color);
  // The tint is the default title colour of buttons that are not custom, so the label's colour has
  // to be resolved again.
  updateContent();
}

void Button::stateDidChange() { updateContent(); }

// The order matters: text and image are set before the two hidden flags, which are read back from
// the subviews, and titleSize in turn relies on the label's flag.
void Button::updateContent() {
  noteContentChanged(*this);
  if (auto attributed = currentAttributedTitle()) {
    titleLabel_->setAttributedText(std::move(attributed));
  } else {
    titleLabel_->setText(titleForState(state()));
  }
  titleLabel_->setTextColor(currentTitleColor());
  // An empty title hides the label just as a missing one does, so titleSize reports zero and the
  // image is laid out as if alone.
  titleLabel_->setHidden(!titleLabel_->text() || titleLabel_->text()->empty());
  imageView_->setImage(currentImage());
  imageView_->setHidden(!imageView_->image());
  setNeedsLayout();
  setNeedsDisplay();
}

Size Button::titleSize() const {
  if (titleLabel_->isHidden()) return {};
  // The label is measured without regard to the button's size; titleRectForContentRect cuts the
  // result to the room there is.
  return titleLabel_->sizeThatFits({0, 0});
}

Size Button::imageSize() const {
  auto image = currentImage();
  return image ? image->size() : Size{};
}

// Gives the left edge of the image and title taken as one block. In a box from 0 to 100 a block 40
// wide starts at 0, 60 or 30 for left, right and centre. Leading and trailing are plain left and
// right here; a forced right-to-left direction swaps the pair's order but not its alignment.
double Button::startX(Rect box, double width) const {
  switch (contentHorizontalAlignment()) {
    case ControlContentHorizontalAlignment::left:
    case ControlContentHorizontalAlignment::leading:
    case ControlContentHorizontalAlignment::fill:
      return box.minX();
    case ControlContentHorizontalAlignment::right:
    case ControlContentHorizontalAlignment::trailing:
      return box.maxX() - width;
    case ControlContentHorizontalAlignment::center:
      break;
  }
  return box.midX() - width / 2;
}

double Button::startY(Rect box, double height) const {
  switch (contentVerticalAlignment()) {
    case ControlContentVerticalAlignment::top:
    // Filling starts at the top because the callers then pass the box's whole height.
    case ControlContentVerticalAlignment::fill:
      return box.minY();
    case ControlContentVerticalAlignment::bottom:
      return box.maxY() - height;
    case ControlContentVerticalAlignment::center:
      break;
  }
  return box.midY() - height / 2;
}

Rect Button::contentRectForBounds(Rect bounds) const { return bounds.insetBy(contentEdgeInsets_); }

Rect Button::imageRectForContentRect(Rect contentRect) const {
  Size image = imageSize(), title = titleSize();
  if (image.width == 0 && image.height == 0) return Rect(contentRect.midX(), contentRect.midY(), 0, 0);
  Rect box = contentRect.insetBy(imageEdgeInsets_);
  // An image larger than its room shrinks to it (its view's content mode
  // then fits the picture in): it never spills past the button's content.
  // Its room is its own: the title beside it is cut first, so insets that
  // part the two (an indicator pushed to the far edge) keep the image whole.
  image.width = std::max(0.0, std::min(image.width, box.width()));
  image.height = std::max(0.0, std::min(image.height, box.height()));
  double height = contentVerticalAlignment() == ControlContentVerticalAlignment::fill ? box.height() : image.height;
  // Filling across, an image without a title takes the whole width.
  if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::fill && title.width == 0) {
    return Rect(box.minX(), startY(box, height), box.width(), height);
  }
  // The pair is aligned as one block. Centred in a box from 0 to 200, an image 20 wide and a title
  // 60 wide start at 60: the image takes 60 to 80 and the title 80 to 140. With the title first,
  // the title takes 60 to 120 and the image 120 to 140.
  const double x = startX(box, image.width + title.width);
  return Rect(imageAfterTitle() ? x + title.width : x, startY(box, height), image.width, height);
}

Rect Button::titleRectForContentRect(Rect contentRect) const {
  Size image = imageSize(), title = titleSize();
  if (title.width == 0 && title.height == 0) return Rect(contentRect.midX(), contentRect.midY(), 0, 0);
  // Insets act through the box's alignment, so a left inset of 10 moves a left-aligned title by 10
  // but a centred one by 5, as the middle of the box moves half as far.
  Rect box = contentRect.insetBy(titleEdgeInsets_);
  // A title wider than its room is cut to it (the label truncates or
  // shrinks), on either side: aligned right or centred, it starts no
  // further left than the room does.
  const double first = box.minX() + (imageAfterTitle() ? 0 : image.width);
  // In a box from 0 to 100, a centred title 200 wide beside an image 20 wide would start at -40;
  // the max brings it to 20, just past the image's share, and the width below becomes 80.
  double x = std::max(first, startX(box, image.width + title.width) + (imageAfterTitle() ? 0 : image.width));
  const double end = box.maxX() - (imageAfterTitle() ? image.width : 0);
  double width = contentHorizontalAlignment() == ControlContentHorizontalAlignment::fill
                     ? end - x
                     : std::max(0.0, std::min(title.width, end - x));
  double height = contentVerticalAlignment() == ControlContentVerticalAlignment::fill ? box.height() : title.height;
  return Rect(x, startY(box, height), width, height);
}

bool Button::imageAfterTitle() const { return semantic_ == SemanticContentAttribute::forceRightToLeft; }

void Button::setSemanticContentAttribute(SemanticContentAttribute attribute) {
  semantic_ = attribute;
  setNeedsLayout();
}

void Button::layoutSubviews() {
  // Both rectangles come from the same content rectangle, through virtual calls, so a subclass can
  // move one part by overriding its method alone.
  Rect content = contentRectForBounds(bounds());
  imageView_->setFrame(imageRectForContentRect(content));
  titleLabel_->setFrame(titleRectForContentRect(content));
}

// The offered size is ignored. The background image sets a minimum before the content insets are
// added: a pair 80 wide over a background 100 wide, with insets of 10 on both sides, gives 120.
// Title and image insets do not count.
Size Button::sizeThatFits(Size) const {
  Size image = imageSize(), title = titleSize();
  Size size{image.width + title.width, std::max(image.height, title.height)};
  if (auto background = currentBackgroundImage()) {
    size.width = std::max(size.width, background->size().width);
    size.height = std::max(size.height, background->size().height);
  }
  return {size.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
          size.height + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
}

Size Button::intrinsicContentSize() const { return sizeThatFits({}); }

void Button::outlineContentFields(std::vector<std::string>& fields) const {
  if (auto title = currentTitle()) fields.push_back("\"" + *title + "\"");
}

}  // namespace platform::ui
