// Text fields: the delegate's calls in the platform's order, refusals,
// typing with its events and notification, return, clear, side views, the
// outline of a secure field, and the keyboard's notifications as editing
// begins and ends.
#include <gtest/gtest.h>

#include "ControlTestSupport.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {

// Delegate calls go into one list in the order they arrive. The fixture adds the control's events
// to the same list, so their order relative to the delegate is checked too.
struct Recorder : TextFieldDelegate {
  std::vector<std::string> calls;
  // The answers to the "should" questions; a test flips one to see the field refuse.
  bool allowBegin = true, allowEnd = true, allowReturn = true;
  std::string refuse;  // characters refused
  // The comma operator logs the question first and then returns the answer, so a refusal is
  // recorded as well.
  bool textFieldShouldBeginEditing(TextField&) override { return calls.push_back("shouldBegin"), allowBegin; }
  void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField&) override { return calls.push_back("shouldEnd"), allowEnd; }
  void textFieldDidEndEditing(TextField&) override { calls.push_back("didEnd"); }
  bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& s) override {
    calls.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + s + "'");
    // Typed text arrives one character at a time, so find() tells whether that character is
    // refused. Deletions arrive as an empty string, which find() reports at position 0, so without
    // the empty() test every deletion would be refused.
    return refuse.find(s) == std::string::npos || s.empty();
  }
  bool textFieldShouldReturn(TextField&) override { return calls.push_back("shouldReturn"), allowReturn; }
  bool textFieldShouldClear(TextField&) override { return calls.push_back("shouldClear"), true; }
};

class TextFieldEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    field = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    delegate = std::make_shared<Recorder>();
    field->setDelegate(delegate);
    // The three editing events are logged under names of their own, to stand apart from the
    // delegate's entries.
    for (auto [event, name] : {std::pair{ControlEventEditingDidBegin, "event begin"},
                               std::pair{ControlEventEditingChanged, "event changed"},
                               std::pair{ControlEventEditingDidEnd, "event end"}}) {
      // The name is copied into the lambda because it comes from a structured binding of the loop,
      // while the delegate is looked up through the fixture when the event fires.
      field->addTarget(this, [this, name = name](Control&, const Event*) { delegate->calls.push_back(name); }, event);
    }
  }
  std::shared_ptr<TextField> field;
  std::shared_ptr<Recorder> delegate;
};

TEST_F(TextFieldEditing, BeginAndEndCallTheDelegateInOrder) {
  // The field is in no window here; it can still become first responder and edit.
  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(field->isEditing());
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->resignFirstResponder());
  EXPECT_FALSE(field->isEditing());
  // At both ends the question comes first, then the delegate's "did" call, and the control event
  // last.
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "event begin", "shouldEnd",
                                                       "didEnd", "event end"}));
}

TEST_F(TextFieldEditing, RefusalsKeepTheStateAsItWas) {
  delegate->allowBegin = false;
  // A refused begin leaves the field out of editing and reports false to the caller.
  EXPECT_FALSE(field->becomeFirstResponder());
  EXPECT_FALSE(field->isEditing());
  delegate->allowBegin = true;
  ASSERT_TRUE(field->becomeFirstResponder());
  delegate->allowEnd = false;
  // A refused end keeps both states: the field goes on editing and stays first responder.
  EXPECT_FALSE(field->resignFirstResponder());
  EXPECT_TRUE(field->isEditing());
  EXPECT_TRUE(field->isFirstResponder());

  // This field has no delegate, so it is the disabled state alone that refuses.
  auto disabled = std::make_shared<TextField>();
  disabled->setEnabled(false);
  EXPECT_FALSE(disabled->becomeFirstResponder());
}

TEST_F(TextFieldEditing, TypingAsksForEachCharacterAndPostsChanges) {
  int posted = 0;
  auto& center = foundation::NotificationCenter::defaultCenter();
  // Given the field as the object to watch, so changes in another field would not be counted.
  center.addObserver(this, TextFieldTextDidChangeNotification, field.get(), [&](const foundation::Notification&) { ++posted; });
  field->becomeFirstResponder();
  // Drops the entries made when editing began, so the list holds the typing alone.
  delegate->calls.clear();
  delegate->refuse = "x";
  // Each character is asked about on its own. "a" goes in at 0, "x" is refused, and "b" is then
  // offered at 1 as well, because the refused one did not move the caret. One refusal makes the
  // whole call report false, though the other characters stay.
  EXPECT_FALSE(field->insertText("axb"));
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"change 0,0 'a'", "event changed", "change 1,0 'x'",
                                                       "change 1,0 'b'", "event changed"}));
  // One notification for each character accepted, none for the refused one.
  EXPECT_EQ(posted, 2);
  EXPECT_TRUE(field->deleteBackward());
  EXPECT_EQ(field->text(), "a");
  field->setText("set in code");  // sends nothing
  // The third came from the deletion; setting the text in code added none.
  EXPECT_EQ(posted, 3);
  // The centre is shared by the process and the lambda refers to a local counter, so the observer
  // must go before this test returns.
  center.removeObserver(this);
}

// A desktop keyboard's editing keys, as the window hands them to the field
// being edited: select all and type over, clear, select to the start and
// delete, a word back, and a secure field's whole PIN back.
TEST_F(TextFieldEditing, TheDesktopEditingKeysSelectClearAndDeleteWords) {
  using Key = Window::EditingKey;
  // The keys go through the window, which passes them to the field being edited, so the field must
  // be inside it.
  auto window = std::make_shared<Window>();
  window->addSubview(field);
  // Each case sets the text, begins editing with the caret at the end, presses the keys, types if
  // there is something to type, and compares the result.
  struct Case {
    const char* name;
    bool secure;
    std::string before;
    std::vector<Key> keys;
    std::string typed;
    std::string after;
  };
  // In "two words  " a word back takes the trailing blanks and "words", and leaves "two " with its
  // own blank. Four steps left in "two words" put the caret after the w, so a word back takes that
  // letter alone. A selection changes what an arrow does: it drops the selection and goes to that
  // side. A secure field shows no word breaks, so "12 34" goes as one word.
  const Case cases[] = {
      {"select all, then type", false, "old text", {Key::selectAll}, "new", "new"},
      {"a secure PIN, all selected, then typed", true, "1234", {Key::selectAll}, "1234", "1234"},
      {"clear to the start", false, "some words", {Key::deleteToBeginning}, "", ""},
      {"select to the start, then Delete", false, "some words", {Key::selectToBeginning, Key::deleteForward}, "", ""},
      {"select all, then Backspace", false, "some words", {Key::selectAll, Key::backspace}, "", ""},
      {"a word back, with its blanks", false, "two words  ", {Key::deleteWord}, "", "two "},
      {"a word back, twice", false, "two words", {Key::deleteWord, Key::deleteWord}, "", ""},
      {"a secure PIN's word is the whole of it", true, "12 34", {Key::deleteWord}, "", ""},
      {"Delete with nothing after the caret", false, "abc", {Key::deleteForward}, "", "abc"},
      // The arrows move the caret; the keys and typing act where it stands.
      {"Left, then typed", false, "ac", {Key::caretLeft}, "b", "abc"},
      {"a secure PIN: Left, then typed", true, "124", {Key::caretLeft}, "3", "1234"},
      {"Left twice, then Backspace", false, "abc", {Key::caretLeft, Key::caretLeft, Key::backspace}, "", "bc"},
      {"Left, then Delete", false, "abc", {Key::caretLeft, Key::deleteForward}, "", "ab"},
      {"Left past the start stays there", false, "ab", {Key::caretLeft, Key::caretLeft, Key::caretLeft}, "x", "xab"},
      {"Right at the end stays there", false, "ab", {Key::caretRight}, "c", "abc"},
      {"Left, Right: at the end again", false, "ab", {Key::caretLeft, Key::caretRight}, "c", "abc"},
      {"select all, then Left: at the start", false, "abc", {Key::selectAll, Key::caretLeft}, "x", "xabc"},
      {"select all, then Right: at the end", false, "abc", {Key::selectAll, Key::caretRight}, "d", "abcd"},
      {"Shift+Left twice, then typed over", false, "abcd", {Key::selectLeft, Key::selectLeft}, "X", "abX"},
      {"Shift+Left, Shift+Right: nothing selected", false, "abc", {Key::selectLeft, Key::selectRight}, "d", "abcd"},
      {"Left, Ctrl+U: what is before the caret", false, "abc", {Key::caretLeft, Key::deleteToBeginning}, "", "c"},
      {"Left, Shift+Home, Delete", false, "abc", {Key::caretLeft, Key::selectToBeginning, Key::deleteForward}, "", "c"},
      {"Home, then typed", false, "bc", {Key::caretToBeginning}, "a", "abc"},
      {"Home, End, then typed", false, "ab", {Key::caretToBeginning, Key::caretToEnd}, "c", "abc"},
      {"select all, then Home: at the start", false, "abc", {Key::selectAll, Key::caretToBeginning}, "x", "xabc"},
      {"Home, Shift+End, then typed over", false, "abc", {Key::caretToBeginning, Key::selectToEnd}, "x", "x"},
      {"Left twice, Shift+End, Delete", false, "abc", {Key::caretLeft, Key::caretLeft, Key::selectToEnd, Key::deleteForward}, "", "a"},
      {"a word back from within a word", false, "two words",
       {Key::caretLeft, Key::caretLeft, Key::caretLeft, Key::caretLeft, Key::deleteWord}, "", "two ords"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all the cases fail on the same lines.
    SCOPED_TRACE(c.name);
    field->setSecureTextEntry(c.secure);
    field->setText(c.before);
    // The keys act on a field being edited, so a case that could not begin would prove nothing;
    // the test stops there.
    ASSERT_TRUE(field->becomeFirstResponder());
    for (Key key : c.keys) window->pressEditingKey(key);
    // Where the keys alone make the change, nothing is typed; an empty insertText might hide what
    // they did.
    if (!c.typed.empty()) field->insertText(c.typed);
    EXPECT_EQ(field->text(), c.after);
    EXPECT_FALSE(field->selectedRange()) << "a change drops the selection";
    // One field serves all the cases; ending here makes the next one begin editing afresh.
    field->resignFirstResponder();
  }
  // The selection shows until editing ends, and goes with it.
  field->setSecureTextEntry(false);
  // Unlike in the cases above, nothing changes the text here, so the selection can go only because
  // editing ends.
  field->setText("kept");
  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(window->pressEditingKey(Key::selectAll));
  ASSERT_TRUE(field->selectedRange());
  // All four letters of "kept" are selected.
  EXPECT_EQ(field->selectedRange()->length, 4u);
  field->resignFirstResponder();
  EXPECT_FALSE(field->selectedRange());
  // The window reports whether a field took the key; with none editing it returns false and the
  // text stays.
  EXPECT_FALSE(window->pressEditingKey(Key::selectAll)) << "no field is being edited";
  EXPECT_EQ(field->text(), "kept");
}

TEST_F(TextFieldEditing, ReturnAsksTheDelegateAndEndsOnExit) {
  field->becomeFirstResponder();
  delegate->allowReturn = false;
  // When the delegate refuses, the return key reports false and the field goes on editing.
  EXPECT_FALSE(field->pressReturn());
  EXPECT_TRUE(field->isEditing());
  delegate->allowReturn = true;
  int exits = 0;
  // Adding this listener is what makes return end the editing; it is added after the refusal, so
  // exits counts only the accepted press.
  field->addTarget(this, [&](Control&, const Event*) { ++exits; }, ControlEventEditingDidEndOnExit);
  EXPECT_TRUE(field->pressReturn());
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(field->isEditing());  // a listener to end-on-exit dismisses the keyboard
}

TEST_F(TextFieldEditing, SideViewsShowByTheirModes) {
  auto right = std::make_shared<View>(Rect(0, 0, 20, 20));
  field->setRightView(right);
  // The two modes are opposites: the right view shows while the field is idle and the clear button
  // while it is being edited, so beginning to edit swaps them.
  field->setRightViewMode(TextFieldViewMode::unlessEditing);
  field->setClearButtonMode(TextFieldViewMode::whileEditing);
  field->setText("abc");
  EXPECT_TRUE(field->isRightViewShowing());
  // The mode works through the view's hidden flag, so the view itself stays in place.
  EXPECT_FALSE(right->isHidden());
  EXPECT_FALSE(field->isClearButtonShowing());
  field->becomeFirstResponder();
  EXPECT_FALSE(field->isRightViewShowing());
  EXPECT_TRUE(right->isHidden());
  EXPECT_TRUE(field->isClearButtonShowing());
  // Clearing asks the delegate first; the recorder agrees, so the text goes.
  EXPECT_TRUE(field->pressClear());
  EXPECT_EQ(field->text(), "");
  // Side views are placed during layout, so it must run before the frame is read.
  field->layoutIfNeeded();
  // The view sits at the right end and is centred in the height: 200 - 20 = 180 and (30 - 20) / 2
  // = 5. It is placed even though it is hidden while editing.
  EXPECT_EQ(right->frame(), Rect(180, 5, 20, 20));
}

TEST(TextField, OutlineShowsDotsForSecureTextAndThePlaceholderWhenEmpty) {
  TextField field(Rect(0, 0, 200, 30));
  field.setPlaceholder("PIN");
  // The placeholder appears in the outline because the field has no text yet.
  EXPECT_NE(field.outline().find("placeholder \"PIN\""), std::string::npos) << field.outline();
  field.setSecureTextEntry(true);
  field.setText("1234");
  // The outline shows one dot for each of the four characters, so the length can be seen but not
  // the digits.
  EXPECT_NE(field.outline().find("\"\u2022\u2022\u2022\u2022\""), std::string::npos) << field.outline();
  EXPECT_EQ(field.outline().find("1234"), std::string::npos);
  AttributedString grey("Search");
  // The range covers the six letters of "Search".
  grey.addAttribute(AttributeName::foregroundColor, Color::colorWithWhite(0.5, 1), {0, 6});
  field.setAttributedPlaceholder(grey);
  // Setting the attributed placeholder replaces "PIN" as well: the plain one reads the text of the
  // attributed one.
  EXPECT_EQ(field.placeholder(), "Search");
}

TEST(TextField, ATapBeginsEditing) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  window->addSubview(field);
  // The point lies inside the field whether it is read in the field's coordinates or in the
  // window's.
  testing::tap(window, field, {50, 20});
  EXPECT_TRUE(field->isEditing());
  // Ends the editing, so that the keyboard and the first responder are not left over for another
  // test.
  field->resignFirstResponder();
}


// What a screen hears of the keyboard: each notification's name, with the
// frames it carries and whether the field was first responder then.
class KeyboardNotifications : public ::testing::Test {
 protected:
  struct Heard {
    std::string name;
    Rect begin, end;
    // Duration and curve start at zero, so a notification without them would not match the
    // expected values.
    double duration = 0;
    long curve = 0;
    bool fieldFirst = false;
  };

  void SetUp() override {
    // Two fields are in the window, so that a test can move the editing from one to the other.
    window->addSubview(field);
    window->addSubview(other);
    // All six are observed by one handler, so the list keeps the order in which they were posted,
    // across names.
    for (const char* name : {foundation::UIKeyboardWillShowNotification, foundation::UIKeyboardDidShowNotification,
                             foundation::UIKeyboardWillHideNotification, foundation::UIKeyboardDidHideNotification,
                             foundation::UIKeyboardWillChangeFrameNotification,
                             foundation::UIKeyboardDidChangeFrameNotification}) {
      foundation::NotificationCenter::defaultCenter().addObserver(
          this, name, nullptr, [this](const foundation::Notification& n) {
            // A missing frame gives null and is stored as an empty rectangle, so the comparison
            // fails instead of the handler crashing.
            auto begin = n.userInfo[KeyboardFrameBeginUserInfoKey].getObject<Rect>();
            auto end = n.userInfo[KeyboardFrameEndUserInfoKey].getObject<Rect>();
            heard.push_back({n.name, begin ? *begin : Rect(), end ? *end : Rect(),
                             n.userInfo[KeyboardAnimationDurationUserInfoKey].doubleValue(),
                             long(n.userInfo[KeyboardAnimationCurveUserInfoKey].intValue()), field->isFirstResponder()});
          });
    }
  }
  void TearDown() override {
    // Editing ends first, so the keyboard goes down before its state is reset.
    window->endEditing(true);
    // The handler refers to this fixture and must be gone before the fixture is.
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    // The keyboard, device and screen are shared by the process, and tests here change them: one
    // switches the on-screen keyboard off, another sets the idiom and the screen size.
    Keyboard::reset();
    Device::currentDevice().reset();
    Screen::mainScreen().reset();
    // Runs the "did" notifications still waiting on the main queue, so they do not arrive in the
    // next test. The observers are already removed, so nothing is recorded.
    dispatch::drainMain();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& h : heard) out.push_back(h.name);
    return out;
  }

  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  std::shared_ptr<TextField> other = std::make_shared<TextField>(Rect(10, 50, 200, 30));
  std::vector<Heard> heard;
};

TEST_F(KeyboardNotifications, EditingShowsTheKeyboardAndItsEndHidesIt) {
  Rect screen = Screen::mainScreen().bounds();
  Rect shown = Keyboard::shownFrame();
  // The hidden keyboard has the same size as the shown one and starts just at the bottom edge of
  // the screen.
  Rect below = shown;
  below.origin.y = screen.height();
  EXPECT_EQ(shown.maxY(), screen.height());
  EXPECT_EQ(shown.width(), screen.width());

  ASSERT_TRUE(field->becomeFirstResponder());
  EXPECT_TRUE(Keyboard::isShown());
  // The "will" pair is posted before becomeFirstResponder() returns, with the frame change ahead
  // of the show; the "did" pair waits for the main queue.
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification",
                                               "UIKeyboardWillShowNotification"}));
  dispatch::drainMain();  // the slide is over on the next turn
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification", "UIKeyboardWillShowNotification",
                                               "UIKeyboardDidChangeFrameNotification", "UIKeyboardDidShowNotification"}));
  // All four carry the whole slide, from below the screen up to the shown place, and not the
  // position at the moment of posting.
  for (const auto& h : heard) {
    EXPECT_EQ(h.begin, below) << h.name;
    EXPECT_EQ(h.end, shown) << h.name;
    EXPECT_EQ(h.duration, 0.25);
    EXPECT_EQ(h.curve, 7);
  }
  // A screen that moves itself up on the will-notifications finds the field editing.
  EXPECT_TRUE(heard[0].fieldFirst);

  heard.clear();
  ASSERT_TRUE(field->resignFirstResponder());
  dispatch::drainMain();
  EXPECT_FALSE(Keyboard::isShown());
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification", "UIKeyboardWillHideNotification",
                                               "UIKeyboardDidChangeFrameNotification", "UIKeyboardDidHideNotification"}));
  // Entry 1 is the will-hide notification; its frames are those of showing, swapped round.
  EXPECT_EQ(heard[1].begin, shown);
  EXPECT_EQ(heard[1].end, below);
}

// A desktop window types on the computer's keyboard: editing shows no
// on-screen keyboard, so no screen makes room for one; one up when that
// becomes known goes down as editing would end.
TEST_F(KeyboardNotifications, WithoutAnOnScreenKeyboardEditingPostsNothing) {
  // The keyboard is first brought up in the usual way, so that switching it off has something to
  // take down.
  ASSERT_TRUE(field->becomeFirstResponder());
  dispatch::drainMain();
  heard.clear();
  Keyboard::setOnScreenKeyboardAvailable(false);
  dispatch::drainMain();
  EXPECT_FALSE(Keyboard::isShown());
  // Switching it off posts the full hide sequence, the same as when editing ends.
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification", "UIKeyboardWillHideNotification",
                                               "UIKeyboardDidChangeFrameNotification", "UIKeyboardDidHideNotification"}));
  heard.clear();
  // Moving between fields and back covers begin, end and begin again; each of them would post
  // something if an on-screen keyboard were there.
  ASSERT_TRUE(other->becomeFirstResponder());
  ASSERT_TRUE(other->resignFirstResponder());
  ASSERT_TRUE(field->becomeFirstResponder());
  dispatch::drainMain();
  // Only the keyboard is missing: the field is first responder and can be typed into.
  EXPECT_TRUE(field->isFirstResponder());
  EXPECT_FALSE(Keyboard::isShown());
  // The streamed text is evaluated only on failure, when there is an entry, so front() is not
  // called on an empty list.
  EXPECT_TRUE(heard.empty()) << heard.front().name;
  // The frame stays at or below the bottom of the screen, so a screen that reads it directly makes
  // no room either.
  EXPECT_TRUE(Keyboard::frame().minY() >= Screen::mainScreen().bounds().height());
}

TEST_F(KeyboardNotifications, AnotherFieldKeepsItUpAndAnotherResponderHidesIt) {
  ASSERT_TRUE(field->becomeFirstResponder());
  dispatch::drainMain();
  heard.clear();
  // A tap on the next field: the keyboard stays, and says so again.
  ASSERT_TRUE(other->becomeFirstResponder());
  dispatch::drainMain();
  // No hide notification appears when editing passes from one field to the next; the show sequence
  // is simply posted again.
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification", "UIKeyboardWillShowNotification",
                                               "UIKeyboardDidChangeFrameNotification", "UIKeyboardDidShowNotification"}));
  // The keyboard was already up, so it starts and ends in the same place.
  EXPECT_EQ(heard[1].begin, heard[1].end);

  // A screen that becomes first responder to hear shakes takes it away.
  struct ShakeScreen : ViewController {
    // The controller must agree to become first responder, or the call below would fail and the
    // keyboard stay up.
    bool canBecomeFirstResponder() const override { return true; }
  };
  auto screen = std::make_shared<ShakeScreen>();
  heard.clear();
  ASSERT_TRUE(screen->becomeFirstResponder());
  // The main queue has not been drained, so only the "will" pair has arrived. isShown() is already
  // false at this point: it changes at once and does not wait for the "did" pair.
  EXPECT_EQ(names(), (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification",
                                               "UIKeyboardWillHideNotification"}));
  EXPECT_FALSE(Keyboard::isShown());
  screen->resignFirstResponder();

  // An editable text view shows it as a field does.
  auto text = std::make_shared<TextView>(Rect(0, 100, 200, 100));
  // The text view joins the same window as the fields, so the end of the test also ends its
  // editing.
  window->addSubview(text);
  heard.clear();
  ASSERT_TRUE(text->becomeFirstResponder());
  EXPECT_TRUE(Keyboard::isShown());
  // Only the last name is checked, as this part asks just whether the keyboard comes up.
  EXPECT_EQ(names().back(), "UIKeyboardWillShowNotification");
}

TEST_F(KeyboardNotifications, TheKeyboardIsAsHighAsTheDeviceMakesIt) {
  struct Case {
    UserInterfaceIdiom idiom;
    Size screen;
    double height;
  };
  // The height depends on the kind of device and on the orientation. A phone's keyboard is lower
  // in landscape, 162 against 216, while a pad's is higher, 352 against 264.
  const Case cases[] = {
      {UserInterfaceIdiom::phone, {375, 667}, 216},
      {UserInterfaceIdiom::phone, {667, 375}, 162},
      {UserInterfaceIdiom::pad, {768, 1024}, 264},
      {UserInterfaceIdiom::pad, {1024, 768}, 352},
  };
  for (const auto& c : cases) {
    // The frame follows the current device and screen, so both are set before it is read.
    Device::currentDevice().setUserInterfaceIdiom(c.idiom);
    Screen::mainScreen().setBoundsSize(c.screen);
    // The keyboard spans the full width and ends at the bottom edge: on the 375 by 667 phone it
    // starts at 667 - 216 = 451, on the 1024 by 768 pad at 768 - 352 = 416.
    EXPECT_EQ(Keyboard::shownFrame(), Rect(0, c.screen.height - c.height, c.screen.width, c.height))
        << c.screen.width << "x" << c.screen.height;
  }
}

}  // namespace
}  // namespace platform::ui
