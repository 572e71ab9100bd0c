/*
 * Holds the text as a plain string and, when attributed text was set, as that too, with the plain
 * string kept equal to the attributed one's characters. Every change goes through textChanged(),
 * and the next layout pass measures the text and sets the scroll view's content size. Drawing and
 * hit testing share textLayout() and lineOrigin(), so a tap is compared with the same lines that
 * are laid out. A tap on content finds a link by its glyphs, then its character index, and then
 * asks the delegate before the application opens it. Editing follows first responder status, with
 * the delegate told at each end.
 */
#include "platform/ui/TextView.h"

#include "platform/base/Any.h"
#include "platform/net/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

namespace {
constexpr double kTextViewFontSize = 12;
// The line fragment's padding, a side.
constexpr double kLinePadding = 5;
}

TextView::TextView() : TextView(Rect()) {}

TextView::TextView(Rect frame) : ScrollView(frame), font_(Font::systemFontOfSize(kTextViewFontSize)) {}

TextView::~TextView() = default;

void TextView::setText(std::optional<std::string> text) {
  text_ = text.value_or("");
  // Plain text replaces any attributed text; from here attributedText() builds its answer from the
  // current font and colour.
  attributedText_.reset();
  textChanged();
}

std::optional<AttributedString> TextView::attributedText() const {
  if (attributedText_) return attributedText_;
  TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor();
  return AttributedString(text_, attributes);
}

void TextView::setAttributedText(std::optional<AttributedString> text) {
  // The string is read before the move on the next line empties the source. No value leaves plain
  // text that is empty.
  text_ = text ? text->string() : std::string();
  attributedText_ = std::move(text);
  textChanged();
}

void TextView::setFont(std::shared_ptr<Font> font) {
  font_ = font ? std::move(font) : Font::systemFontOfSize(kTextViewFontSize);
  textChanged();
}

void TextView::setEditable(bool editable) {
  editable_ = editable;
  if (!editable && editing_) resignFirstResponder();
}

void TextView::setTextContainerInset(EdgeInsets inset) {
  textContainerInset_ = inset;
  textChanged();
}

void TextView::textChanged() {
  setNeedsLayout();
  setNeedsDisplay();
}

void TextView::layoutSubviews() {
  ScrollView::layoutSubviews();
  // Height is left open (0) and the insets are added back below: a text 31 high with insets of 8
  // and 8 gives a content height of 47.
  double width = bounds().width() - textContainerInset_.left - textContainerInset_.right;
  Size text = attributedText_ ? TextMetrics::boundingRectWithSize(*attributedText_, {width, 0}, *font_).size
                              : TextMetrics::boundingRectWithSize(text_, {width, 0}, *font_).size;
  text = TextMetrics::ceil(text);
  Size content{bounds().width(), text.height + textContainerInset_.top + textContainerInset_.bottom};
  if (contentSize() != content) setContentSize(content);
}

bool TextView::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // The delegate can refuse before the base class takes the status, so a refusal leaves nothing to
  // undo.
  if (auto delegate = delegate_.lock(); delegate && !delegate->textViewShouldBeginEditing(*this)) return false;
  if (!ScrollView::becomeFirstResponder()) return false;
  // Set before the delegate is told, so isEditing() is already true inside its callback.
  editing_ = true;
  if (auto delegate = delegate_.lock()) delegate->textViewDidBeginEditing(*this);
  // The callback may have resigned again, in which case the keyboard must not be told that input
  // began.
  if (isFirstResponder()) Keyboard::textInputDidBeginEditing();
  return true;
}

bool TextView::resignFirstResponder() {
  if (!isFirstResponder()) return true;
  if (!ScrollView::resignFirstResponder()) return false;
  editing_ = false;
  if (auto delegate = delegate_.lock()) delegate->textViewDidEndEditing(*this);
  Keyboard::textInputDidEndEditing();
  return true;
}

bool TextView::insertText(std::string_view text) {
  // A view not being edited must first gain the status, so a refusal returns with the text
  // unchanged.
  if (!editing_ && !becomeFirstResponder()) return false;
  if (attributedText_) {
    // A range of length 0 at the end replaces nothing, which makes this an append.
    attributedText_->replaceCharactersInRange({attributedText_->length(), 0}, text);
    text_ = attributedText_->string();
  } else {
    text_ += text;
  }
  textChanged();
  if (auto delegate = delegate_.lock()) delegate->textViewDidChange(*this);
  return true;
}

std::optional<std::string> TextView::tapLinkAtIndex(std::size_t index) {
  if (!selectable_ || !attributedText_) return std::nullopt;
  TextRange range;
  TextAttributes attributes = attributedText_->attributesAtIndex(index, &range);
  if (!attributes.link) return std::nullopt;
  if (auto delegate = delegate_.lock(); delegate && !delegate->shouldInteractWithURL(*this, *attributes.link, range)) {
    return std::nullopt;
  }
  // A link that does not parse as a URL answers nullopt and opens nothing, even after the delegate
  // agreed.
  auto url = net::URL::parse(*attributes.link);
  if (!url) return std::nullopt;
  Application::sharedApplication().openURL(*url, base::Dictionary{}, nullptr);
  return attributes.link;
}

void TextView::setLinkTextAttributes(TextAttributes attributes) {
  linkTextAttributes_ = std::move(attributes);
  setNeedsDisplay();
}

TextMetrics::Layout TextView::textLayout() const {
  const EdgeInsets inset = textContainerInset_;
  // A view 320 wide without side insets wraps at 310; insets wider than the view give 0, not a
  // negative width.
  const double width = std::max(0.0, bounds().width() - inset.left - inset.right - 2 * kLinePadding);
  if (attributedText_ && attributedText_->length() > 0) {
    // The link look goes onto a copy, so the stored text keeps its own attributes.
    AttributedString shown = *attributedText_;
    TextAttributes look = linkTextAttributes_;
    if (!look.foregroundColor) look.foregroundColor = tintColor();
    // Cleared so that the look cannot replace the link each run carries, which linkAtPoint() reads
    // back.
    look.link.reset();
    for (const auto& [range, attributes] : attributedText_->runs()) {
      if (attributes.link) shown.addAttributes(look, range);
    }
    return TextMetrics::layout(shown, *font_, width, 0, LineBreakMode::byWordWrapping);
  }
  if (text_.empty()) return {};
  return TextMetrics::layout(text_, *font_, width, 0, LineBreakMode::byWordWrapping);
}

Point TextView::lineOrigin(const TextMetrics::Layout& layout, std::size_t index) const {
  const EdgeInsets inset = textContainerInset_;
  const double width = std::max(0.0, bounds().width() - inset.left - inset.right - 2 * kLinePadding);
  double y = inset.top;
  for (std::size_t i = 0; i < index && i < layout.lines.size(); ++i) y += layout.lines[i].height + layout.lineSpacing;
  const double lineWidth = index < layout.lines.size() ? layout.lines[index].width : 0;
  double x = inset.left + kLinePadding;
  switch (resolvedTextAlignment(alignment_)) {
    case TextAlignment::center: x += (width - lineWidth) / 2; break;
    case TextAlignment::right: x += width - lineWidth; break;
    default: break;
  }
  return {x, y};
}

std::optional<std::string> TextView::linkAtPoint(Point point) const {
  if (!attributedText_) return std::nullopt;
  const auto layout = textLayout();
  for (std::size_t n = 0; n < layout.lines.size(); ++n) {
    const auto& line = layout.lines[n];
    const Point at = lineOrigin(layout, n);
    for (const auto& run : line.runs) {
      if (run.link && Rect(at.x + run.x, at.y, run.width, line.height).containsPoint(point)) return run.link;
    }
  }
  return std::nullopt;
}

void TextView::contentTapped(Point point) {
  const auto link = linkAtPoint(point);
  if (!link || !attributedText_) return;
  // The first run with an equal link stands for the tap, so its range is what the delegate sees
  // when a link occurs twice.
  for (const auto& [range, attributes] : attributedText_->runs()) {
    if (attributes.link == link) {
      tapLinkAtIndex(range.location);
      return;
    }
  }
}

void TextView::outlineFields(std::vector<std::string>& fields) const {
  ScrollView::outlineFields(fields);
  if (!text_.empty()) fields.push_back("\"" + text_ + "\"");
}

}  // namespace platform::ui
