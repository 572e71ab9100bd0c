/*
 * Shows an alert or action sheet and runs the action chosen in it. Actions, fields and the message
 * can be set before the view exists; loadView then creates the box, header and labels, and rebuild
 * lays everything out from the current state. Later changes and keyboard moves call rebuild again.
 * A touched button, the return and Escape keys, and a choice by title or index all go through
 * press, which dismisses the alert and runs the action's handler afterwards. actionFrames_ and
 * buttons_ follow the order of actions_.
 */
#include "platform/ui/AlertController.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/SystemLog.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMetrics.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {

// The alert's box: what it shows, in its outline line.
class AlertView : public View {
 public:
  AlertView(const AlertController& alert) : alert_(alert) {}

 protected:
  // Each action becomes one field, its marks joined on without spaces: a cancel action titled OK
  // that is also preferred reads "[OK]cancelpreferred". A missing title reads "[]".
  void outlineFields(std::vector<std::string>& fields) const override {
    View::outlineFields(fields);
    fields.push_back(alert_.preferredStyle() == AlertControllerStyle::alert ? "alert" : "actionSheet");
    if (alert_.title()) fields.push_back("title=\"" + *alert_.title() + "\"");
    if (alert_.message()) fields.push_back("message=\"" + *alert_.message() + "\"");
    for (auto& action : alert_.actions()) {
      std::string text = "[" + action->title().value_or("") + "]";
      if (action->style() == AlertActionStyle::cancel) text += "cancel";
      if (action->style() == AlertActionStyle::destructive) text += "destructive";
      if (!action->isEnabled()) text += "disabled";
      if (action == alert_.preferredAction()) text += "preferred";
      fields.push_back(text);
    }
  }

 private:
  // A plain reference, as the controller owns the box and a shared pointer back would form a
  // cycle. The box must therefore not be outlined once the controller is gone.
  const AlertController& alert_;
};

// A button of the box: where its action's frame is, pressed by a touch
// that lifts inside it, as the phone's are. The box draws its title.
class AlertButton : public Control {
 public:
  explicit AlertButton(std::string title) { setAccessibilityLabel(std::move(title)); }
};

bool isPad() { return Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad; }

// The box's measures, as the phone draws them.
constexpr double kAlertWidth = 270;
constexpr double kButtonHeight = 44;
// The step from one field to the next: rebuild makes a field 24 high, which leaves 4 between them.
constexpr double kFieldHeight = 28;
constexpr double kSideInset = 16;
constexpr double kScreenMargin = 16;

// The bold face the renderer draws the alert's titles and buttons in.
FontPtr boldFont(double size) { return std::make_shared<Font>("OpenSans-Bold", size, false); }

std::shared_ptr<Label> headerLabel(FontPtr font, const Color& color) {
  auto label = std::make_shared<Label>();
  label->setFont(std::move(font));
  label->setTextColor(color);
  label->setTextAlignment(TextAlignment::center);
  // Zero sets no limit on the lines, so long text wraps and rebuild can measure its full height.
  label->setNumberOfLines(0);
  label->setLineBreakMode(LineBreakMode::byWordWrapping);
  return label;
}

}  // namespace

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::optional<std::string> title, AlertActionStyle style,
                                                          Handler handler) {
  return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle preferredStyle)
    : message_(std::move(message)), style_(preferredStyle) {
  if (title) ViewController::setTitle(title);
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                           std::optional<std::string> message,
                                                                           AlertControllerStyle preferredStyle) {
  auto alert = std::make_shared<AlertController>(std::move(title), std::move(message), preferredStyle);
  // Only an action sheet on a tablet is a popover; an alert, or a sheet on a phone, uses the
  // custom style.
  bool popover = preferredStyle == AlertControllerStyle::actionSheet && isPad();
  alert->setModalPresentationStyle(popover ? ModalPresentationStyle::popover : ModalPresentationStyle::custom);
  return alert;
}

void AlertController::setMessage(std::optional<std::string> message) {
  message_ = std::move(message);
  // Until loadView has made the box there is nothing to lay out, and its own rebuild picks up what
  // was stored.
  if (box_) rebuild();
}

void AlertController::addAction(const AlertActionPtr& action) {
  if (!action) return;
  // Checked before the action is stored, so the list is unchanged when this throws.
  // escapeKeyAction relies on there being at most one cancel action.
  if (action->style() == AlertActionStyle::cancel &&
      std::any_of(actions_.begin(), actions_.end(),
                  [](auto& a) { return a->style() == AlertActionStyle::cancel; })) {
    throw base::Exception("NSInternalInconsistencyException",
                          "UIAlertController can only have one action with a style of UIAlertActionStyleCancel");
  }
  actions_.push_back(action);
  if (box_) rebuild();
}

void AlertController::setPreferredAction(const AlertActionPtr& action) {
  // The action must have been added first: one that isn't in the alert is ignored and the earlier
  // choice stays. Null clears the choice.
  if (!action || std::find(actions_.begin(), actions_.end(), action) != actions_.end()) preferredAction_ = action;
}

void AlertController::addTextFieldWithConfigurationHandler(
    const std::function<void(TextField& textField)>& configurationHandler) {
  if (style_ != AlertControllerStyle::alert) {
    throw base::Exception("NSInternalInconsistencyException",
                          "Text fields can only be added to an alert controller of style UIAlertControllerStyleAlert");
  }
  // Framed, as the phone's alert fields are: seen on the box's white.
  auto field = std::make_shared<TextField>(Rect(0, 0, 238, 24));
  // The frame given above already has the final size, 270 - 2 * 16 = 238 wide and 24 high; rebuild
  // sets its place in the box.
  field->setBorderStyle(TextBorderStyle::roundedRect);
  field->setBackgroundColor(Color::whiteColor());
  textFields_.push_back(field);
  // The field is already in textFields_ when the handler runs, and the layout comes after it.
  if (configurationHandler) configurationHandler(*field);
  if (box_) rebuild();
}

// loadView registers this object with the shared notification center, so its entries are taken out
// by the same pointer before it dies.
AlertController::~AlertController() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

void AlertController::loadView() {
  Rect screen = Screen::mainScreen().bounds();
  // The keyboard a field of the alert brings up would cover its lower half,
  // OK and Cancel with it: the alert moves into the room left above it.
  std::weak_ptr<AlertController> weakSelf = std::static_pointer_cast<AlertController>(shared_from_this());
  // Serves both notifications and holds the controller weakly, so that the notification center
  // doesn't keep a finished alert alive.
  auto keyboardMoved = [weakSelf](const foundation::Notification& n) {
    auto self = weakSelf.lock();
    if (!self || !self->viewIfLoaded()) return;
    const base::Any* end = n.userInfo.find(KeyboardFrameEndUserInfoKey);
    const auto frame = end ? end->getObject<Rect>() : nullptr;
    const double height = self->viewIfLoaded()->bounds().height();
    const bool hiding = n.name == foundation::UIKeyboardWillHideNotification;
    // A hide notice, a missing frame or a keyboard that starts at or below the view's bottom edge
    // all mean nothing is covered. In a view 568 high, a top of 352 is stored, while a top of 568
    // clears the value.
    if (hiding || !frame || frame->minY() >= height) {
      self->keyboardTop_.reset();
    } else {
      self->keyboardTop_ = std::max(0.0, frame->minY());
    }
    self->rebuild();
  };
  auto& center = foundation::NotificationCenter::defaultCenter();
  center.addObserver(this, foundation::UIKeyboardWillChangeFrameNotification, nullptr, keyboardMoved);
  center.addObserver(this, foundation::UIKeyboardWillHideNotification, nullptr, keyboardMoved);
  auto root = std::make_shared<View>(screen);
  setView(root);
  // Once box_ is set, the setters start calling rebuild, which uses the header and both labels
  // without checking them. All of them must therefore exist before anything triggers a layout.
  box_ = std::make_shared<AlertView>(*this);
  root->addSubview(box_);
  const bool sheet = style_ == AlertControllerStyle::actionSheet;
  const Color ink = sheet ? Color::grayColor() : Color::blackColor();
  header_ = std::make_shared<ScrollView>(Rect());
  header_->setClipsToBounds(true);
  titleLabel_ = headerLabel(boldFont(sheet ? 13 : 17), ink);
  messageLabel_ = headerLabel(Font::systemFontOfSize(13), ink);
  header_->addSubview(titleLabel_);
  header_->addSubview(messageLabel_);
  box_->addSubview(header_);
  rebuild();
}

// Can be called any number of times. The labels, header and fields are kept and moved, while the
// buttons are thrown away and made again.
void AlertController::rebuild() {
  auto root = viewIfLoaded();
  if (!root || !box_) return;
  const Rect bounds = root->bounds();
  const bool sheet = style_ == AlertControllerStyle::actionSheet;
  // A sheet leaves 8 points on each side of the screen; an alert is 270 wide on every screen.
  const double width = sheet ? bounds.width() - 16 : kAlertWidth;
  const double textWidth = width - 2 * kSideInset;

  // The title and message, each as tall as its wrapped text.
  const std::optional<std::string> heading = title();
  titleLabel_->setText(heading);
  messageLabel_->setText(message_);
  // Missing or empty text measures as zero, so it takes no room and brings no gap with it.
  auto measure = [textWidth](const Label& label) {
    return label.text() && !label.text()->empty() ? label.sizeThatFits({textWidth, 0}).height : 0.0;
  };
  const double titleHeight = measure(*titleLabel_);
  const double messageHeight = measure(*messageLabel_);
  const double pad = sheet ? 14 : 20;
  double headerHeight = 0;
  if (titleHeight > 0 || messageHeight > 0) {
    // With a title 23 high and a message 18 high, an alert's header is 20 + 23 + 4 + 18 + 20 = 85.
    // With neither, the header is 0 and even the padding goes.
    headerHeight = pad + titleHeight + (titleHeight > 0 && messageHeight > 0 ? 4 : 0) + messageHeight + pad;
  }
  titleLabel_->setFrame(Rect(kSideInset, pad, textWidth, titleHeight));
  messageLabel_->setFrame(Rect(kSideInset, pad + titleHeight + (titleHeight > 0 ? 4 : 0), textWidth, messageHeight));

  // Two buttons side by side when both titles fit their half.
  bool sideBySide = false;
  if (!sheet && actions_.size() == 2) {
    const auto font = boldFont(17);
    // Half of 270 less 8 on each side leaves 119 points, and one wider title is enough to stack
    // both buttons.
    sideBySide = std::all_of(actions_.begin(), actions_.end(), [&](const AlertActionPtr& a) {
      return TextMetrics::sizeWithFont(a->title().value_or(""), *font).width <= width / 2 - 2 * 8;
    });
  }
  const double buttonsHeight = sideBySide ? kButtonHeight : kButtonHeight * double(actions_.size());
  // Two fields take 2 * 28 + 8 = 64; the extra 8 parts the last one from the buttons.
  const double fieldsHeight = textFields_.empty() ? 0 : kFieldHeight * double(textFields_.size()) + 8;

  // Up to the screen's height; past it the header scrolls.
  const bool overKeyboard = keyboardTop_ && !sheet && !textFields_.empty();
  // Only an alert with fields makes way for the keyboard; sheets and plain alerts keep the full
  // height.
  const double room = overKeyboard ? std::min(bounds.height(), *keyboardTop_) : bounds.height();
  const double most = std::max(0.0, room - 2 * kScreenMargin);
  // Fields and buttons keep their full height and the header gives way. In a room of 568 at most
  // 536 is used, so with one 44-point row of buttons and no fields a header of 600 shows 492. The
  // second term keeps at least 44 points of header, or all of a shorter one, even if the box then
  // grows past that limit.
  const double shownHeader =
      std::max(std::min(headerHeight, most - fieldsHeight - buttonsHeight), std::min(headerHeight, kButtonHeight));
  const double height = shownHeader + fieldsHeight + buttonsHeight;
  if (sheet) {
    box_->setFrame(Rect(8, bounds.height() - height - 8, width, height));
    box_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
  } else {
    // Centred in the room above the keyboard while it is up, never above the
    // screen's top margin.
    const double top = overKeyboard ? std::max(kScreenMargin, (room - height) / 2) : bounds.midY() - height / 2;
    box_->setFrame(Rect(bounds.midX() - width / 2, top, width, height));
    box_->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                              AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
  }
  header_->setFrame(Rect(0, 0, width, shownHeader));
  // The full height, which may exceed the frame just set; the difference is what can be scrolled.
  header_->setContentSize(Size(width, headerHeight));

  double y = shownHeader;
  for (auto& field : textFields_) {
    field->setFrame(Rect(kSideInset, y, width - 2 * kSideInset, 24));
    // Added to the box once, then only moved, so a layout during typing doesn't take the field
    // being edited out of the view tree.
    if (field->superviewPointer() != box_.get()) box_->addSubview(field);
    y += kFieldHeight;
  }
  if (!textFields_.empty()) y += 8;

  // Frame i always belongs to action i. In a right-to-left layout the first action still has the
  // first frame, which then lies on the right.
  actionFrames_.clear();
  if (sideBySide) {
    // The leading button first: on the left, or on the right in right-to-left.
    const bool rtl = Device::currentDevice().userInterfaceLayoutDirection() == UserInterfaceLayoutDirection::rightToLeft;
    const double half = width / 2;
    actionFrames_.push_back(Rect(rtl ? half : 0, y, half, kButtonHeight));
    actionFrames_.push_back(Rect(rtl ? 0 : half, y, half, kButtonHeight));
  } else {
    for (std::size_t i = 0; i < actions_.size(); ++i) {
      actionFrames_.push_back(Rect(0, y + kButtonHeight * double(i), width, kButtonHeight));
    }
  }

  // A touch presses the button under it: one view per action, over its frame.
  for (auto& button : buttons_) button->removeFromSuperview();
  buttons_.clear();
  std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
  for (std::size_t i = 0; i < actions_.size() && i < actionFrames_.size(); ++i) {
    auto button = std::make_shared<AlertButton>(actions_[i]->title().value_or(""));
    button->setFrame(actionFrames_[i]);
    // Both pointers in the handler are weak: the controller owns the button, so a strong one back
    // to it would form a cycle. A press does nothing unless both objects are still there.
    std::weak_ptr<AlertAction> action = actions_[i];
    button->addTarget(
        this,
        [weak, action](Control&, const Event*) {
          auto self = weak.lock();
          if (auto pressed = action.lock(); self && pressed) self->press(pressed);
        },
        ControlEventTouchUpInside);
    box_->addSubview(button);
    buttons_.push_back(button);
  }
}

void AlertController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // The platform raises for an anchorless action sheet on a tablet; here it
  // shows at the middle of the window and says so.
  if (auto popover = popoverPresentationController(); popover && !popover->hasAnchor()) {
    base::SystemLog::write("An action sheet presented as a popover has no source view or bar button item; "
                           "shown at the middle of the window");
  }
  // The view may have changed size since loadView, so the layout is worked out again before it is
  // seen.
  rebuild();
}

void AlertController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // The first field takes the keyboard, as the phone's alert gives it.
  if (!textFields_.empty()) textFields_.front()->becomeFirstResponder();
}

// True means that the dismissal was started, not that the handler has run. A null or disabled
// action gives false and leaves the alert up.
bool AlertController::press(const AlertActionPtr& action) {
  if (!action || !action->isEnabled()) return false;
  // A second press during the dismissal stops here, so it can't start another dismissal or run a
  // second handler.
  if (isBeingPresented() || isBeingDismissed()) {
    base::SystemLog::write("Alert button pressed while the alert is being presented or dismissed; ignored");
    return false;
  }
  // The callback holds the controller and the action until the dismissal is over. The handler runs
  // only then, so it can present another controller without meeting this one still on screen.
  auto self = std::static_pointer_cast<AlertController>(shared_from_this());
  dismissViewControllerAnimated(false, [self, action] {
    if (action->handler()) action->handler()(*action);
  });
  return true;
}

// A preferred action decides alone: when it is disabled the key does nothing, and no other action
// is tried. Otherwise the single enabled action that isn't a cancel one is taken. Cancel and
// Delete give Delete; Cancel, Save and Discard give none, unless Save or Discard is disabled.
AlertActionPtr AlertController::returnKeyAction() const {
  if (preferredAction_) return preferredAction_->isEnabled() ? preferredAction_ : nullptr;
  AlertActionPtr only;
  for (auto& action : actions_) {
    if (action->style() == AlertActionStyle::cancel || !action->isEnabled()) continue;
    if (only) return nullptr;  // two choices: the keyboard picks neither
    only = action;
  }
  return only;
}

// A disabled cancel action gives null at once, with no search for another way out. With several
// actions and no cancel one, Escape has no effect.
AlertActionPtr AlertController::escapeKeyAction() const {
  for (auto& action : actions_) {
    if (action->style() == AlertActionStyle::cancel) return action->isEnabled() ? action : nullptr;
  }
  // An alert with one button and no cancel one: that button is the way out.
  return actions_.size() == 1 && actions_.front()->isEnabled() ? actions_.front() : nullptr;
}

// With no action to take, press receives null and returns false, which tells the caller the key
// did nothing.
bool AlertController::pressReturnKey() { return press(returnKeyAction()); }

bool AlertController::pressEscapeKey() { return press(escapeKeyAction()); }

bool AlertController::pressActionWithTitle(const std::string& title) {
  // Takes the first action with this title, so when that one is disabled a later one with the same
  // title is not tried. An action without a title matches nothing, not even an empty string.
  auto it = std::find_if(actions_.begin(), actions_.end(), [&](auto& a) { return a->title() == title; });
  return it != actions_.end() && press(*it);
}

bool AlertController::pressAction(std::size_t index) {
  // The index counts actions in the order they were added, wherever their buttons are drawn; one
  // past the end gives false.
  return index < actions_.size() && press(actions_[index]);
}

}  // namespace platform::ui
