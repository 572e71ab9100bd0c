// Text views: text and attributed text in step, content size from the
// text, link taps through the delegate.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/TextView.h"

namespace platform::ui {
namespace {

// Records each URL before answering with the current value of allow, so a refused tap can be told
// from one that never reached the delegate.
struct LinkDelegate : TextViewDelegate {
  bool allow = true;
  std::vector<std::string> asked;
  bool shouldInteractWithURL(TextView&, const std::string& url, TextRange) override {
    asked.push_back(url);
    return allow;
  }
};

TEST(TextView, LinkTapsAskTheDelegateBeforeOpening) {
  TextView view(Rect(0, 0, 200, 100));
  AttributedString help("New user? ");
  TextAttributes link;
  link.link = "https://example.com/join";
  help.append(AttributedString("Click here", link));
  view.setAttributedText(help);
  EXPECT_EQ(view.text(), "New user? Click here");
  auto delegate = std::make_shared<LinkDelegate>();
  view.setTextViewDelegate(delegate);

  EXPECT_FALSE(view.tapLinkAtIndex(2));  // plain text
  delegate->allow = false;
  // "New user? " fills indexes 0 to 9, so 12 falls in "Click here". A refusal gives the same false
  // result as a tap on plain text.
  EXPECT_FALSE(view.tapLinkAtIndex(12));
  delegate->allow = true;
  EXPECT_EQ(view.tapLinkAtIndex(12), "https://example.com/join");
  // One entry for the refused tap and one for the allowed tap; the tap at index 2 added none.
  EXPECT_EQ(delegate->asked.size(), 2u);
}

TEST(TextView, ContentHeightFollowsTheWrappedText) {
  TextView view(Rect(0, 0, 40, 30));
  view.setFont(Font::systemFontOfSize(10));
  view.setText("aaaa bbbb cccc");
  view.layoutIfNeeded();
  const EdgeInsets inset = view.textContainerInset();
  // The box height of 0 does not cap the measured height.
  const double wrapped =
      TextMetrics::boundingRectWithSize("aaaa bbbb cccc", {40 - inset.left - inset.right, 0}, *view.font()).size.height;
  EXPECT_DOUBLE_EQ(wrapped, 3 * TextMetrics::lineHeight(*view.font())) << "a word a line within 40 points";
  // Only the text height is rounded up, before the insets are added: three lines of about 13.62
  // make 40.85, which becomes 41.
  EXPECT_EQ(view.contentSize(), (Size{40, std::ceil(wrapped) + inset.top + inset.bottom}));
  view.setEditable(false);
  EXPECT_FALSE(view.becomeFirstResponder());
}

}  // namespace
}  // namespace platform::ui
