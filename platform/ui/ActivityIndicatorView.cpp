/*
 * Keeps an indicator's visibility in step with its animating flag. Both constructors start it
 * hidden, and starting or stopping changes visibility only while hidesWhenStopped_ is set. The
 * style decides the natural size and the fallback colour.
 */
#include "platform/ui/ActivityIndicatorView.h"

namespace platform::ui {

namespace {
bool isLarge(ActivityIndicatorViewStyle style) {
  return style == ActivityIndicatorViewStyle::whiteLarge || style == ActivityIndicatorViewStyle::large;
}
Size sizeOf(ActivityIndicatorViewStyle style) { return isLarge(style) ? Size{37, 37} : Size{20, 20}; }
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(Point{}, sizeOf(style))), style_(style) {
  setHidden(true);
  setUserInteractionEnabled(false);
}

// A frame implies no style, so white is taken; sizeThatFits then answers 20 by 20 whatever the
// frame.
ActivityIndicatorView::ActivityIndicatorView(Rect frame)
    : View(frame), style_(ActivityIndicatorViewStyle::white) {
  setHidden(true);
  setUserInteractionEnabled(false);
}

Color ActivityIndicatorView::color() const {
  // A colour held here wins over the style.
  if (color_) return *color_;
  if (style_ == ActivityIndicatorViewStyle::gray || style_ == ActivityIndicatorViewStyle::medium ||
      style_ == ActivityIndicatorViewStyle::large) {
    return Color::colorWithWhite(0.5, 1);
  }
  return Color::whiteColor();
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While animating, the new setting waits for the next stop. Otherwise it applies at once, so
  // passing false shows a stopped indicator.
  if (!animating_) setHidden(hides);
}

Size ActivityIndicatorView::sizeThatFits(Size) const { return sizeOf(style_); }

void ActivityIndicatorView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (animating_) fields.push_back("animating");
}

}  // namespace platform::ui
