#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextTypes.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Font;
class TextField;

enum class TextBorderStyle { none, line, bezel, roundedRect };
enum class TextFieldViewMode { never, whileEditing, unlessEditing, always };
enum class KeyboardType {
  defaultType, asciiCapable, numbersAndPunctuation, URL, numberPad, phonePad, namePhonePad, emailAddress,
  decimalPad, twitter, webSearch, asciiCapableNumberPad,
};
enum class ReturnKeyType { defaultType, go, google, join, next, route, search, send, yahoo, done, emergencyCall, continueType };
enum class TextAutocapitalizationType { none, words, sentences, allCharacters };
enum class TextAutocorrectionType { defaultType, no, yes };

// Posted with the field as object, as the platform posts them.
inline constexpr const char* TextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* TextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* TextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

// The text field's delegate; every method is optional, the defaults answer
// as a field without a delegate behaves.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  virtual bool textFieldShouldBeginEditing(TextField& textField) { return true; }
  virtual void textFieldDidBeginEditing(TextField& textField) {}
  virtual bool textFieldShouldEndEditing(TextField& textField) { return true; }
  virtual void textFieldDidEndEditing(TextField& textField) {}
  // Asked before typed or pasted text replaces `range` (in characters).
  virtual bool shouldChangeCharactersInRange(TextField& textField, TextRange range, const std::string& replacement) {
    return true;
  }
  virtual bool textFieldShouldClear(TextField& textField) { return true; }
  virtual bool textFieldShouldReturn(TextField& textField) { return true; }
};

// A one-line editable text. Editing is being the first responder:
//
// - becomeFirstResponder asks textFieldShouldBeginEditing, becomes first
//   responder, then didBeginEditing, the editingDidBegin actions and the
//   did-begin notification, in that order;
// - resignFirstResponder asks textFieldShouldEndEditing, then didEndEditing,
//   the editingDidEnd actions and the did-end notification;
// - then the keyboard shows or hides (Keyboard: its notifications).
//
// Typing (insertText, one character at a time; replaceText, deleteBackward)
// asks shouldChangeCharactersInRange for each change; an accepted change
// sends editingChanged and posts the text-did-change notification through
// the default notification centre. Typing into a field that is not editing
// first tries to begin editing. Setting the text in code sends nothing.
//
// pressReturn asks textFieldShouldReturn; on yes it sends
// editingDidEndOnExit, and when some target listens to that event the field
// also resigns, as the platform dismisses the keyboard then.
//
// A disabled field cannot begin editing. Unlike the platform, a field need
// not be in a window to edit (tests build fields alone).
class TextField : public Control {
 public:
  TextField();
  explicit TextField(Rect frame);
  ~TextField() override;

  // Never nil: an empty field's text is "".
  const std::string& text() const { return text_; }
  void setText(std::optional<std::string> text);
  std::optional<AttributedString> attributedText() const;
  void setAttributedText(std::optional<AttributedString> text);
  // What the field shows of its text: the text, or a dot per character
  // when it is secure.
  std::string displayedText() const;
  // A secure text's dots are round discs drawn at a size of their own, not
  // the face's bullet (a light face's bullet is a speck): the disc's
  // diameter and the room each character takes, from the font's size.
  struct SecureDots {
    double diameter = 0, advance = 0;
  };
  SecureDots secureDots() const;
  const std::optional<std::string>& placeholder() const { return placeholder_; }
  void setPlaceholder(std::optional<std::string> placeholder);
  const std::optional<AttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
  void setAttributedPlaceholder(std::optional<AttributedString> placeholder);

  const std::shared_ptr<Font>& font() const { return font_; }
  void setFont(std::shared_ptr<Font> font);
  Color textColor() const { return textColor_.value_or(Color::blackColor()); }
  void setTextColor(std::optional<Color> color) {
    if (textColor_ == color) return;
    textColor_ = color;
    noteContentChanged(*this);
  }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment alignment) {
    if (alignment_ == alignment) return;
    alignment_ = alignment;
    noteContentChanged(*this);
  }
  TextBorderStyle borderStyle() const { return borderStyle_; }
  void setBorderStyle(TextBorderStyle style) {
    if (borderStyle_ == style) return;
    borderStyle_ = style;
    noteContentChanged(*this);
  }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) {
    if (secure_ == secure) return;
    secure_ = secure;
    noteContentChanged(*this);
  }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  TextAutocapitalizationType autocapitalizationType() const { return autocapitalization_; }
  void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }
  TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
  void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
  bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
  void setEnablesReturnKeyAutomatically(bool enables) { enablesReturnKeyAutomatically_ = enables; }
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }

  TextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(TextFieldViewMode mode) {
    if (clearButtonMode_ == mode) return;
    clearButtonMode_ = mode;
    noteContentChanged(*this);
  }
  // Whether the clear button shows now (never over an empty text).
  bool isClearButtonShowing() const;
  const std::shared_ptr<View>& leftView() const { return leftView_; }
  void setLeftView(std::shared_ptr<View> view);
  TextFieldViewMode leftViewMode() const { return leftViewMode_; }
  void setLeftViewMode(TextFieldViewMode mode);
  const std::shared_ptr<View>& rightView() const { return rightView_; }
  void setRightView(std::shared_ptr<View> view);
  TextFieldViewMode rightViewMode() const { return rightViewMode_; }
  void setRightViewMode(TextFieldViewMode mode);
  bool isLeftViewShowing() const { return leftView_ && showsFor(leftViewMode_); }
  bool isRightViewShowing() const { return rightView_ && showsFor(rightViewMode_); }

  std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TextFieldDelegate>& delegate) { delegate_ = delegate; }

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isTextInput() const override { return true; }

  // Typing, as the keyboard does it. Each answers whether the change was made.
  bool insertText(std::string_view text);
  bool replaceText(TextRange range, std::string_view replacement);
  bool deleteBackward();
  // The return key: answers whether the delegate let it return.
  bool pressReturn();
  // The clear button: answers whether the text was cleared.
  bool pressClear();

  // A desktop keyboard's editing keys. Typed text goes in at the caret,
  // which stands at the end of the text unless the arrows moved it (a text
  // set or cleared puts it back there, as does the start of editing); a
  // selection runs from the caret to some other character, shows while the
  // field edits, and is what the next typed text or deletion replaces. Any
  // change of the text, and the end of editing, drop it. Each change goes
  // through shouldChangeCharactersInRange as typing does; each answers
  // whether anything changed.
  const std::optional<TextRange>& selectedRange() const { return selection_; }
  // Where the caret stands, in characters from the start.
  std::size_t caretPosition() const;
  bool selectAll();           // Ctrl+A
  bool selectToBeginning();   // Shift+Home: from the caret to the start
  bool deleteToBeginning();   // Ctrl+U: what lies before the caret
  bool deleteWordBackward();  // Ctrl+Backspace: the word before the caret, all before it in a secure text
  bool deleteForward();       // Delete: the selection, else the character after the caret
  // Left and Right: a character back or on; with a selection, to its start
  // or its end. With Shift the selection grows or shrinks from the caret.
  bool moveCaret(int characters, bool selecting);
  // Home and End: the caret to the start or the end; with Shift the
  // selection from the caret to there.
  bool moveCaretToEdge(bool toEnd, bool selecting);

  // Geometry, overridable as on the platform.
  virtual Rect textRectForBounds(Rect bounds) const;
  virtual Rect placeholderRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }
  virtual Rect editingRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }
  virtual Rect leftViewRectForBounds(Rect bounds) const;
  virtual Rect rightViewRectForBounds(Rect bounds) const;

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  void touchesEnded(const Touches& touches, const Event* event) override;

 protected:
  void outlineContentFields(std::vector<std::string>& fields) const override;

 private:
  bool showsFor(TextFieldViewMode mode) const;
  void updateSideViews();
  void post(const char* name);
  bool select(TextRange range);

  std::string text_;
  std::optional<AttributedString> attributedText_;
  std::optional<std::string> placeholder_;
  std::optional<AttributedString> attributedPlaceholder_;
  std::shared_ptr<Font> font_;
  std::optional<Color> textColor_;
  TextAlignment alignment_ = TextAlignment::natural;
  TextBorderStyle borderStyle_ = TextBorderStyle::none;
  bool secure_ = false;
  KeyboardType keyboardType_ = KeyboardType::defaultType;
  ReturnKeyType returnKeyType_ = ReturnKeyType::defaultType;
  TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::sentences;
  TextAutocorrectionType autocorrection_ = TextAutocorrectionType::defaultType;
  bool enablesReturnKeyAutomatically_ = false;
  bool clearsOnBeginEditing_ = false;
  TextFieldViewMode clearButtonMode_ = TextFieldViewMode::never;
  std::shared_ptr<View> leftView_, rightView_;
  TextFieldViewMode leftViewMode_ = TextFieldViewMode::never;
  TextFieldViewMode rightViewMode_ = TextFieldViewMode::never;
  std::weak_ptr<TextFieldDelegate> delegate_;
  bool editing_ = false;
  std::optional<TextRange> selection_;
  std::optional<std::size_t> caret_;  // none: at the end of the text
};
using TextFieldPtr = std::shared_ptr<TextField>;

}  // namespace platform::ui
