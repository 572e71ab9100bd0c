#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextTypes.h"
#include "platform/ui/View.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Font;

enum class BaselineAdjustment { alignBaselines, alignCenters, none };

// A read-only text. It takes no touches by default, as on the platform.
// Setting the text drops any attributed text; setting an attributed text
// sets the text to its characters. Sizes come from TextMetrics (whole
// points); the outline shows the text in quotes.
//
// What the label shows in its bounds (textLayout) is the one layout both
// displayedLines and the renderer read: wrapped to the width, limited to
// numberOfLines and to the lines that fit the height (the last one
// truncated by the line break mode), at the displayed point size.
class Label : public View {
 public:
  Label();
  explicit Label(Rect frame);

  const std::optional<std::string>& text() const { return text_; }
  void setText(std::optional<std::string> text);
  // The attributed text set, else one made of the text and the label's font,
  // colour and alignment; nullopt without text.
  std::optional<AttributedString> attributedText() const;
  void setAttributedText(std::optional<AttributedString> text);

  // The system font of 17 points by default; setting nullptr restores it.
  const std::shared_ptr<Font>& font() const { return font_; }
  void setFont(std::shared_ptr<Font> font);
  Color textColor() const;
  void setTextColor(std::optional<Color> color);
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> color) {
    if (highlightedTextColor_ == color) return;
    highlightedTextColor_ = color;
    noteContentChanged(*this);
  }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    noteContentChanged(*this);
  }
  // The colour the text shows in now (the highlighted one while highlighted).
  Color currentTextColor() const;
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    noteContentChanged(*this);
  }

  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment);
  // 1 by default; 0 means as many lines as the text needs.
  int numberOfLines() const { return numberOfLines_; }
  void setNumberOfLines(int lines);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double factor);
  BaselineAdjustment baselineAdjustment() const { return baselineAdjustment_; }
  void setBaselineAdjustment(BaselineAdjustment adjustment) {
    if (baselineAdjustment_ == adjustment) return;
    baselineAdjustment_ = adjustment;
    noteContentChanged(*this);
  }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double width) {
    if (preferredMaxLayoutWidth_ == width) return;
    preferredMaxLayoutWidth_ = width;
    noteContentChanged(*this);
  }

  // The point size the text is shown at in the present bounds: the font's,
  // or smaller when it adjusts to fit the width (one line only, never below
  // the font's size × minimumScaleFactor).
  double displayedPointSize() const;
  // The lines shown in the present bounds (wrapped, limited, truncated).
  std::vector<std::string> displayedLines() const;
  // The layout of the text shown in the present bounds (empty without text).
  const TextMetrics::Layout& textLayout() const;
  // Where the layout sits in the bounds: centred vertically, placed
  // horizontally by the alignment line by line (see lineOrigin).
  Rect textRect() const;
  // The top left of a line of textLayout() in the label's coordinates.
  Point lineOrigin(std::size_t line) const;
  // The alignment the text is set with: the attributed text's paragraph
  // style when it has one, else the label's.
  TextAlignment effectiveAlignment() const;

  Size sizeThatFits(Size size) const override;
  Size intrinsicContentSize() const override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void textChanged();
  TextMetrics::Layout layoutFor(double width, int lines, LineBreakMode mode, double scale) const;

  std::optional<std::string> text_;
  std::optional<AttributedString> attributedText_;
  std::shared_ptr<Font> font_;
  std::optional<Color> textColor_;
  std::optional<Color> highlightedTextColor_;
  bool highlighted_ = false;
  bool enabled_ = true;
  TextAlignment alignment_ = TextAlignment::natural;
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::byTruncatingTail;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  BaselineAdjustment baselineAdjustment_ = BaselineAdjustment::alignBaselines;
  double preferredMaxLayoutWidth_ = 0;
  // textLayout() for the bounds' size it was made for.
  mutable std::optional<TextMetrics::Layout> layout_;
  mutable Size layoutSize_;
};
using LabelPtr = std::shared_ptr<Label>;

}  // namespace platform::ui
