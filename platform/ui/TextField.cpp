/*
 * Holds the editing state of a one-line text field: its text, caret, selection and side views,
 * with the events each change sends. Keyboard actions work out a range of characters and pass it
 * to replaceText, which asks the delegate, changes the text, places the caret and reports the
 * change. The plain string is kept equal to the attributed text's string whenever there is one.
 * Positions count decoded code points, not bytes. Changes to the text or the editing state end in
 * updateSideViews, which marks the content changed and asks for layout, so the state must be
 * settled before that call.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextMetrics.h"

namespace platform::ui {

namespace {
// Used at construction and again when setFont gets null, so font_ is set to a font either way; the
// measuring code dereferences it without a check.
constexpr double kTextFieldFontSize = 17;
// Room a rounded or bezelled border takes on each side.
constexpr double kBorderInset = 7;
}  // namespace

TextField::TextField() : TextField(Rect()) {}

TextField::TextField(Rect frame) : Control(frame), font_(Font::systemFontOfSize(kTextFieldFontSize)) {
  setContentVerticalAlignment(ControlContentVerticalAlignment::center);
}

TextField::~TextField() = default;

// No text counts as empty text. Attributes set earlier go with the old text, and clearing caret_
// puts the caret at the end of the new one.
void TextField::setText(std::optional<std::string> text) {
  text_ = text.value_or("");
  attributedText_.reset();
  selection_.reset();
  caret_.reset();
  updateSideViews();
}

// Without an attributed text of its own, the field builds one on each call from the plain text,
// its font and its colour; that one is not stored.
std::optional<AttributedString> TextField::attributedText() const {
  if (attributedText_) return attributedText_;
  TextAttributes attributes;
  attributes.font = font_;
  attributes.foregroundColor = textColor();
  return AttributedString(text_, attributes);
}

void TextField::setAttributedText(std::optional<AttributedString> text) {
  // The string is read before the attributed text is moved from on the next line.
  text_ = text ? text->string() : std::string();
  attributedText_ = std::move(text);
  selection_.reset();
  caret_.reset();
  updateSideViews();
}

// The plain and the attributed placeholder are kept in step: setting either one replaces both, and
// passing none clears both.
void TextField::setPlaceholder(std::optional<std::string> placeholder) {
  noteContentChanged(*this);
  placeholder_ = std::move(placeholder);
  attributedPlaceholder_.reset();
  if (placeholder_) attributedPlaceholder_ = AttributedString(*placeholder_);
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> placeholder) {
  noteContentChanged(*this);
  placeholder_ = placeholder ? std::optional(placeholder->string()) : std::nullopt;
  attributedPlaceholder_ = std::move(placeholder);
}

void TextField::setFont(std::shared_ptr<Font> font) {
  noteContentChanged(*this);
  font_ = font ? std::move(font) : Font::systemFontOfSize(kTextFieldFontSize);
}

// The two editing modes read editing_, so whoever changes that flag must call updateSideViews
// afterwards for the side views to follow.
bool TextField::showsFor(TextFieldViewMode mode) const {
  switch (mode) {
    case TextFieldViewMode::never: return false;
    case TextFieldViewMode::whileEditing: return editing_;
    case TextFieldViewMode::unlessEditing: return !editing_;
    case TextFieldViewMode::always: return true;
  }
  return false;
}

bool TextField::isClearButtonShowing() const { return !text_.empty() && showsFor(clearButtonMode_); }

void TextField::setLeftView(std::shared_ptr<View> view) {
  if (leftView_ == view) return;
  // The old view is removed only while this field is still its parent, so a view that has since
  // been moved elsewhere stays where it is.
  if (leftView_ && leftView_->superviewPointer() == this) leftView_->removeFromSuperview();
  leftView_ = std::move(view);
  if (leftView_) addSubview(leftView_);
  updateSideViews();
}

void TextField::setLeftViewMode(TextFieldViewMode mode) {
  leftViewMode_ = mode;
  updateSideViews();
}

void TextField::setRightView(std::shared_ptr<View> view) {
  if (rightView_ == view) return;
  if (rightView_ && rightView_->superviewPointer() == this) rightView_->removeFromSuperview();
  rightView_ = std::move(view);
  if (rightView_) addSubview(rightView_);
  updateSideViews();
}

void TextField::setRightViewMode(TextFieldViewMode mode) {
  rightViewMode_ = mode;
  updateSideViews();
}

// Side views show and hide at once (tests look right after editing starts);
// their frames follow on layout.
void TextField::updateSideViews() {
  // Setters such as setText and setLeftViewMode make no such call themselves and rely on this one.
  noteContentChanged(*this);
  if (leftView_) leftView_->setHidden(!isLeftViewShowing());
  if (rightView_) rightView_->setHidden(!isRightViewShowing());
  setNeedsLayout();
}

// In right-to-left the left view stands at the right edge and the right
// view at the left: they are the leading and trailing views.
Rect TextField::leftViewRectForBounds(Rect bounds) const {
  // The view keeps its own size and is centred vertically: one 20 high in bounds 44 high starting
  // at 0 gets y = 12.
  if (!leftView_) return Rect();
  Size size = leftView_->bounds().size;
  const double x = isLayoutRightToLeft() ? bounds.maxX() - size.width : bounds.minX();
  return Rect(x, bounds.midY() - size.height / 2, size.width, size.height);
}

Rect TextField::rightViewRectForBounds(Rect bounds) const {
  if (!rightView_) return Rect();
  Size size = rightView_->bounds().size;
  const double x = isLayoutRightToLeft() ? bounds.minX() : bounds.maxX() - size.width;
  return Rect(x, bounds.midY() - size.height / 2, size.width, size.height);
}

// A showing side view takes the place of the border inset on its side instead of adding to it.
// With a border, bounds 200 wide from 0 and a left view 30 wide, left-to-right text runs from 30
// to 193.
Rect TextField::textRectForBounds(Rect bounds) const {
  double inset = borderStyle_ == TextBorderStyle::none ? 0 : kBorderInset;
  double left = bounds.minX() + inset;
  double right = bounds.maxX() - inset;
  const bool rtl = isLayoutRightToLeft();
  if (isLeftViewShowing()) {
    const Rect side = leftViewRectForBounds(bounds);
    if (rtl) {
      right = side.minX();
    } else {
      left = side.maxX();
    }
  }
  if (isRightViewShowing()) {
    const Rect side = rightViewRectForBounds(bounds);
    if (rtl) {
      left = side.maxX();
    } else {
      right = side.minX();
    }
  }
  // Side views wider together than the field would give a negative width, so it stops at 0.
  return Rect(left, bounds.minY(), std::max(0.0, right - left), bounds.height());
}

// Hidden side views get their frames too, so they are already in place when they are shown.
void TextField::layoutSubviews() {
  if (leftView_) leftView_->setFrame(leftViewRectForBounds(bounds()));
  if (rightView_) rightView_->setFrame(rightViewRectForBounds(bounds()));
}

// The proposed size is ignored: the answer is the text on a single line, or the placeholder when
// the text is empty, plus border and showing side views.
Size TextField::sizeThatFits(Size) const {
  double inset = borderStyle_ == TextBorderStyle::none ? 0 : kBorderInset;
  // One branch makes a temporary string, so the whole expression is a temporary; binding it to a
  // const reference keeps it alive to the end of the method.
  const std::string& shown = text_.empty() ? placeholder_.value_or("") : text_;
  Size text = TextMetrics::ceil(TextMetrics::sizeWithFont(shown, *font_));
  // Dots have a fixed advance, so the width comes from the count: four characters at 17 points
  // take 4 × 12.24 = 48.96, rounded up to 49. A placeholder is shown as written and keeps its
  // measured width.
  if (secure_ && !text_.empty()) text.width = std::ceil(TextMetrics::length(text_) * secureDots().advance);
  // Laying out an empty string gives height 0, so the height comes from the font and an empty
  // field is as tall as a filled one.
  text.height = std::ceil(TextMetrics::lineHeight(*font_));
  double width = text.width + 2 * inset;
  if (isLeftViewShowing()) width += leftView_->bounds().size.width;
  if (isRightViewShowing()) width += rightView_->bounds().size.width;
  return {width, text.height + (borderStyle_ == TextBorderStyle::roundedRect ? 2 * kBorderInset : 0)};
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

void TextField::post(const char* name) {
  foundation::NotificationCenter::defaultCenter().post(name, static_cast<const void*>(this));
}

bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  // Keeps the field alive if a callback below drops the last outside reference. For a field not
  // owned by a shared_ptr the lock gives null and holds nothing.
  std::shared_ptr<View> keep = weak_from_this().lock();
  if (auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldBeginEditing(*this)) return false;
  if (!Control::becomeFirstResponder()) return false;
  // Set only once the base class has agreed, and before updateSideViews, which reads it.
  editing_ = true;
  caret_.reset();
  // Clearing here asks no delegate and sends no editingChanged.
  if (clearsOnBeginEditing_) {
    text_.clear();
    attributedText_.reset();
  }
  updateSideViews();
  // The delegate is locked afresh, since the earlier callback may have replaced or released it.
  if (auto delegate = delegate_.lock()) delegate->textFieldDidBeginEditing(*this);
  sendActions(ControlEventEditingDidBegin, nullptr);
  post(TextFieldTextDidBeginEditingNotification);
  // A callback above may already have resigned the field; the keyboard is then not told that
  // editing began.
  if (isFirstResponder()) Keyboard::textInputDidBeginEditing();
  return true;
}

bool TextField::resignFirstResponder() {
  // A field that is not first responder has nothing to give up, which counts as success and sends
  // nothing.
  if (!isFirstResponder()) return true;
  std::shared_ptr<View> keep = weak_from_this().lock();
  if (auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldEndEditing(*this)) return false;
  if (!Control::resignFirstResponder()) return false;
  editing_ = false;
  selection_.reset();
  updateSideViews();
  if (auto delegate = delegate_.lock()) delegate->textFieldDidEndEditing(*this);
  sendActions(ControlEventEditingDidEnd, nullptr);
  post(TextFieldTextDidEndEditingNotification);
  Keyboard::textInputDidEndEditing();
  return true;
}

bool TextField::replaceText(TextRange range, std::string_view replacement) {
  if (!editing_ && !becomeFirstResponder()) return false;
  std::u32string characters = TextMetrics::decode(text_);
  // A range past the end is cut to the text rather than raising.
  range.location = std::min(range.location, characters.size());
  // The location must be cut first, or this subtraction could wrap below zero. In a text of 5
  // characters {3, 10} becomes {3, 2}. It also covers a range taken before editing began and
  // cleared the text: {3, 0} becomes {0, 0}. The delegate sees the cut range.
  range.length = std::min(range.length, characters.size() - range.location);
  if (auto delegate = delegate_.lock();
      delegate && !delegate->shouldChangeCharactersInRange(*this, range, std::string(replacement))) {
    return false;
  }
  std::shared_ptr<View> keep = weak_from_this().lock();
  selection_.reset();
  // Measured against the old text, so it must be settled before the replacement changes the
  // length.
  const bool atEnd = range.location + range.length >= characters.size();
  if (attributedText_) {
    // The edit goes through the attributed text, and the plain string is then taken from it so the
    // two agree.
    attributedText_->replaceCharactersInRange(range, replacement);
    text_ = attributedText_->string();
  } else {
    characters.replace(range.location, range.length, TextMetrics::decode(replacement));
    text_ = TextMetrics::encode(characters);
  }
  // The caret follows what was put in; a change at the end leaves it there.
  if (atEnd) {
    caret_.reset();
  } else {
    // Replacing {1, 2} of "hello" with "abc" gives "habclo" with the caret at 1 + 3 = 4.
    caret_ = range.location + TextMetrics::length(std::string(replacement));
  }
  updateSideViews();
  sendActions(ControlEventEditingChanged, nullptr);
  post(TextFieldTextDidChangeNotification);
  return true;
}

bool TextField::insertText(std::string_view text) {
  bool all = true;
  for (char32_t c : TextMetrics::decode(text)) {
    // The first character replaces the selection, the others follow it.
    const TextRange range = selection_.value_or(TextRange{caretPosition(), 0});
    // A refused character does not stop the rest: they are still offered, but the result is false.
    // After a refusal the selection stands, so the next character tries to replace it.
    if (!replaceText(range, TextMetrics::encode(std::u32string(1, c)))) all = false;
    // Editing can end inside a callback, or fail to begin at all; the remaining characters are
    // then dropped.
    if (!editing_) return false;
  }
  return all;
}

// A stored position is capped at the text's length, so the result is a valid place to insert.
std::size_t TextField::caretPosition() const {
  const std::size_t length = TextMetrics::length(text_);
  return caret_ ? std::min(*caret_, length) : length;
}

bool TextField::deleteBackward() {
  if (selection_) return replaceText(*selection_, "");
  const std::size_t caret = caretPosition();
  if (caret == 0) return false;
  // One code point goes at a time, so a letter followed by a combining accent takes two calls.
  return replaceText({caret - 1, 1}, "");
}

// Empty ranges are refused and leave the present selection alone, so selection_ holds at least one
// character whenever it is set. The range is not checked against the text here; callers pass one
// that fits.
bool TextField::select(TextRange range) {
  noteContentChanged(*this);
  if (!editing_ || range.length == 0) return false;
  selection_ = range;
  return true;
}

bool TextField::selectAll() {
  if (!select({0, TextMetrics::length(text_)})) return false;
  // The caret goes to the selection's end. Keeping it at one of the two ends is what lets
  // moveCaret work out the other.
  caret_.reset();
  return true;
}

bool TextField::selectToBeginning() {
  // From the caret (or the selection's far end) back to the start.
  const std::size_t from = selection_ ? selection_->location + selection_->length : caretPosition();
  if (!select({0, from})) return false;
  // The caret moves to the start, so a following Shift+Right shrinks the selection from that side.
  caret_ = 0;
  return true;
}

// Goes by the caret alone; a selection does not widen or narrow what is deleted.
bool TextField::deleteToBeginning() {
  if (!editing_ || text_.empty()) return false;
  const std::size_t caret = caretPosition();
  if (caret == 0) return false;
  return replaceText({0, caret}, "");
}

bool TextField::moveCaret(int characters, bool selecting) {
  if (!editing_ || characters == 0) return false;
  noteContentChanged(*this);
  const std::size_t length = TextMetrics::length(text_);
  const std::size_t caret = caretPosition();
  if (selection_ && !selecting) {
    // A plain arrow puts the caret at the selection's edge on its side.
    const std::size_t edge = characters < 0 ? selection_->location : selection_->location + selection_->length;
    selection_.reset();
    caret_ = edge;
    return true;
  }
  // The selection's other end stays where it is while the caret moves.
  std::size_t anchor = caret;
  // With {2, 3} selected and the caret at 2 the anchor is 5; one step right puts the caret at 3
  // and leaves {3, 2} selected.
  if (selection_) anchor = caret == selection_->location ? selection_->location + selection_->length : selection_->location;
  // Signed arithmetic lets a step left from 0 become -1, which the clamp brings back to 0, where
  // an unsigned value would wrap.
  const long moved = static_cast<long>(caret) + characters;
  const std::size_t to = static_cast<std::size_t>(std::clamp<long>(moved, 0, static_cast<long>(length)));
  if (to == caret) return false;
  caret_ = to;
  if (selecting) {
    const std::size_t from = std::min(anchor, to), until = std::max(anchor, to);
    if (until > from) {
      selection_ = TextRange{from, until - from};
    } else {
      // The caret has come back to the anchor, so nothing is left selected.
      selection_.reset();
    }
  }
  return true;
}

bool TextField::moveCaretToEdge(bool toEnd, bool selecting) {
  if (!editing_) return false;
  const long length = static_cast<long>(TextMetrics::length(text_));
  const long caret = static_cast<long>(caretPosition());
  // The distance to the edge is passed as a step count; at the edge already it is 0, and moveCaret
  // answers false.
  if (selecting) return moveCaret(static_cast<int>((toEnd ? length : 0) - caret), true);
  noteContentChanged(*this);
  // Worked out before the selection is dropped: losing a selection counts as a change even if the
  // caret stays put.
  const bool moved = selection_.has_value() || caret != (toEnd ? length : 0);
  selection_.reset();
  if (toEnd) {
    caret_.reset();
  } else {
    caret_ = 0;
  }
  return moved;
}

bool TextField::deleteWordBackward() {
  if (!editing_ || text_.empty()) return false;
  if (selection_) return replaceText(*selection_, "");
  // A secure text has no words to show: all of it before the caret goes.
  if (secure_) return deleteToBeginning();
  const std::u32string characters = TextMetrics::decode(text_);
  auto isSpace = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0'; };
  const std::size_t caret = caretPosition();
  // First the spaces before the caret are passed, then the word before them. In "one two" followed
  // by two spaces, with the caret at 9, start goes to 7 and then 4, and "one " remains.
  std::size_t start = caret;
  while (start > 0 && isSpace(characters[start - 1])) --start;
  while (start > 0 && !isSpace(characters[start - 1])) --start;
  if (start == caret) return false;
  return replaceText({start, caret - start}, "");
}

bool TextField::deleteForward() {
  if (selection_) return replaceText(*selection_, "");
  const std::size_t caret = caretPosition();
  if (!editing_ || caret >= TextMetrics::length(text_)) return false;
  return replaceText({caret, 1}, "");
}

bool TextField::pressReturn() {
  if (!editing_) return false;
  std::shared_ptr<View> keep = weak_from_this().lock();
  if (auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldReturn(*this)) return false;
  // Read before the actions are sent, since a target may add or remove listeners while handling
  // them.
  bool dismisses = allControlEvents() & ControlEventEditingDidEndOnExit;
  sendActions(ControlEventEditingDidEndOnExit, nullptr);
  if (dismisses) resignFirstResponder();
  return true;
}

// Works whether or not the field is editing, and asks textFieldShouldClear instead of
// shouldChangeCharactersInRange.
bool TextField::pressClear() {
  if (text_.empty()) return false;
  std::shared_ptr<View> keep = weak_from_this().lock();
  if (auto delegate = delegate_.lock(); delegate && !delegate->textFieldShouldClear(*this)) return false;
  selection_.reset();
  caret_.reset();
  text_.clear();
  // An attributed text is cut to nothing but kept, so later typing still goes through the
  // attributed branch of replaceText.
  if (attributedText_) attributedText_ = attributedText_->attributedSubstringFromRange({0, 0});
  updateSideViews();
  sendActions(ControlEventEditingChanged, nullptr);
  post(TextFieldTextDidChangeNotification);
  return true;
}

void TextField::touchesEnded(const Touches& touches, const Event* event) {
  // Taken before the base class handles the touch, which may change the highlight.
  bool wasTracking = isEnabled() && !touches.empty() && isHighlighted();
  Control::touchesEnded(touches, event);
  // A tap on the field starts editing.
  if (wasTracking && bounds().containsPoint(touches.front()->locationInView(this))) becomeFirstResponder();
}

std::string TextField::displayedText() const {
  if (!secure_) return text_;
  std::string dots;
  // Counts decoded characters, not bytes: a two-byte "é" gives one dot.
  for (std::size_t i = TextMetrics::length(text_); i > 0; --i) dots += "\u2022";
  return dots;
}

// At 17 points the disc is 7.14 across and each character takes 12.24, the same advance
// sizeThatFits multiplies by.
TextField::SecureDots TextField::secureDots() const {
  // As a phone draws them: a dot about as tall as a lower-case letter, with
  // a gap of half its width either side.
  const double size = font_->pointSize();
  return {size * 0.42, size * 0.72};
}

void TextField::outlineContentFields(std::vector<std::string>& fields) const {
  if (!text_.empty()) {
    // Goes through displayedText, so a secure field's outline shows dots and not its text.
    fields.push_back("\"" + displayedText() + "\"");
  } else if (placeholder_) {
    fields.push_back("placeholder \"" + *placeholder_ + "\"");
  }
  if (editing_) fields.push_back("editing");
}

}  // namespace platform::ui
