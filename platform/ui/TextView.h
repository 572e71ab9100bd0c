#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/AttributedString.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextTypes.h"
#include "platform/ui/ContentVersion.h"

namespace platform::ui {

class Font;
class TextView;

enum DataDetectorTypes : std::uint64_t {
  DataDetectorTypeNone = 0,
  DataDetectorTypePhoneNumber = 1 << 0,
  DataDetectorTypeLink = 1 << 1,
  DataDetectorTypeAddress = 1 << 2,
  DataDetectorTypeCalendarEvent = 1 << 3,
  DataDetectorTypeAll = ~std::uint64_t{0},
};

// Every method optional.
class TextViewDelegate {
 public:
  virtual ~TextViewDelegate() = default;
  virtual bool textViewShouldBeginEditing(TextView& textView) { return true; }
  virtual void textViewDidBeginEditing(TextView& textView) {}
  virtual void textViewDidEndEditing(TextView& textView) {}
  virtual void textViewDidChange(TextView& textView) {}
  // Asked when a link is tapped; yes lets the application open it.
  virtual bool shouldInteractWithURL(TextView& textView, const std::string& url, TextRange range) { return true; }
};

// A scrollable, optionally editable text. Its content size follows the
// text wrapped to its width. A tap on a link (tapLinkAtIndex, what the test
// driver uses) asks the delegate and, when allowed, opens the link through
// the application object. A link is drawn in linkTextAttributes and a tap on
// its own glyphs opens it.
class TextView : public ScrollView {
 public:
  TextView();
  explicit TextView(Rect frame);
  ~TextView() override;

  const std::string& text() const { return text_; }
  void setText(std::optional<std::string> text);
  std::optional<AttributedString> attributedText() const;
  void setAttributedText(std::optional<AttributedString> text);
  // The system font of 12 points unless set.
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
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  std::uint64_t dataDetectorTypes() const { return dataDetectorTypes_; }
  void setDataDetectorTypes(std::uint64_t types) { dataDetectorTypes_ = types; }
  EdgeInsets textContainerInset() const { return textContainerInset_; }
  void setTextContainerInset(EdgeInsets inset);

  std::shared_ptr<TextViewDelegate> textViewDelegate() const { return delegate_.lock(); }
  void setTextViewDelegate(const std::shared_ptr<TextViewDelegate>& delegate) { delegate_ = delegate; }

  bool canBecomeFirstResponder() const override { return editable_; }
  bool isTextInput() const override { return editable_; }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool isEditing() const { return editing_; }
  // Typing at the end of the text (editable views only).
  bool insertText(std::string_view text);

  // Taps the character at `index`: answers the link opened, if any.
  std::optional<std::string> tapLinkAtIndex(std::size_t index);

  // How links look, over their own attributes: the members set here win.
  // Default: the tint colour (a colour left unset) and a single underline.
  const TextAttributes& linkTextAttributes() const { return linkTextAttributes_; }
  void setLinkTextAttributes(TextAttributes attributes);
  // The text as drawn (links in their look), wrapped to the text container,
  // and where line `index` of it starts, in the view's content.
  TextMetrics::Layout textLayout() const;
  Point lineOrigin(const TextMetrics::Layout& layout, std::size_t index) const;
  // The link whose glyphs lie under `point` (content coordinates).
  std::optional<std::string> linkAtPoint(Point point) const;

  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;
  // A tap on a link's glyphs opens it.
  void contentTapped(Point point) override;

 private:
  void textChanged();

  std::string text_;
  std::optional<AttributedString> attributedText_;
  std::shared_ptr<Font> font_;
  std::optional<Color> textColor_;
  TextAlignment alignment_ = TextAlignment::natural;
  bool editable_ = true;
  bool selectable_ = true;
  bool editing_ = false;
  std::uint64_t dataDetectorTypes_ = DataDetectorTypeNone;
  EdgeInsets textContainerInset_{8, 0, 8, 0};
  std::weak_ptr<TextViewDelegate> delegate_;
  TextAttributes linkTextAttributes_ = [] {
    TextAttributes link;
    link.underlineStyle = UnderlineStyle::single;
    return link;
  }();
};

}  // namespace platform::ui
