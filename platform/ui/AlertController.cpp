#include "platform/ui/AlertController.h"

#include <algorithm>

#include "platform/base/Exception.h"
#include "platform/base/SystemLog.h"
#include "platform/ui/Device.h"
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
  const AlertController& alert_;
};

bool isPad() { return Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::pad; }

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
  bool popover = preferredStyle == AlertControllerStyle::actionSheet && isPad();
  alert->setModalPresentationStyle(popover ? ModalPresentationStyle::popover : ModalPresentationStyle::custom);
  return alert;
}

void AlertController::addAction(const AlertActionPtr& action) {
  if (!action) return;
  if (action->style() == AlertActionStyle::cancel &&
      std::any_of(actions_.begin(), actions_.end(),
                  [](auto& a) { return a->style() == AlertActionStyle::cancel; })) {
    throw base::Exception("NSInternalInconsistencyException",
                          "UIAlertController can only have one action with a style of UIAlertActionStyleCancel");
  }
  actions_.push_back(action);
}

void AlertController::setPreferredAction(const AlertActionPtr& action) {
  if (!action || std::find(actions_.begin(), actions_.end(), action) != actions_.end()) preferredAction_ = action;
}

void AlertController::addTextFieldWithConfigurationHandler(
    const std::function<void(TextField& textField)>& configurationHandler) {
  if (style_ != AlertControllerStyle::alert) {
    throw base::Exception("NSInternalInconsistencyException",
                          "Text fields can only be added to an alert controller of style UIAlertControllerStyleAlert");
  }
  auto field = std::make_shared<TextField>(Rect(0, 0, 238, 24));
  textFields_.push_back(field);
  if (configurationHandler) configurationHandler(*field);
  if (box_) rebuild();
}

void AlertController::loadView() {
  Rect screen = Screen::mainScreen().bounds();
  auto root = std::make_shared<View>(screen);
  setView(root);
  box_ = std::make_shared<AlertView>(*this);
  root->addSubview(box_);
  rebuild();
}

void AlertController::rebuild() {
  auto root = viewIfLoaded();
  if (!root || !box_) return;
  Rect bounds = root->bounds();
  double height = 100 + 28.0 * double(textFields_.size()) + 44.0 * double(actions_.size());
  if (style_ == AlertControllerStyle::alert) {
    box_->setFrame(Rect(bounds.midX() - 135, bounds.midY() - height / 2, 270, height));
    box_->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
                              AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
  } else {
    box_->setFrame(Rect(8, bounds.height() - height - 8, bounds.width() - 16, height));
    box_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
  }
  double y = 80;
  for (auto& field : textFields_) {
    field->setFrame(Rect(16, y, box_->bounds().width() - 32, 24));
    if (field->superviewPointer() != box_.get()) box_->addSubview(field);
    y += 28;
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
  rebuild();
}

bool AlertController::press(const AlertActionPtr& action) {
  if (!action || !action->isEnabled()) return false;
  if (isBeingPresented() || isBeingDismissed()) {
    base::SystemLog::write("Alert button pressed while the alert is being presented or dismissed; ignored");
    return false;
  }
  auto self = std::static_pointer_cast<AlertController>(shared_from_this());
  dismissViewControllerAnimated(false, [self, action] {
    if (action->handler()) action->handler()(*action);
  });
  return true;
}

bool AlertController::pressActionWithTitle(const std::string& title) {
  auto it = std::find_if(actions_.begin(), actions_.end(), [&](auto& a) { return a->title() == title; });
  return it != actions_.end() && press(*it);
}

bool AlertController::pressAction(std::size_t index) {
  return index < actions_.size() && press(actions_[index]);
}

}  // namespace platform::ui
