#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class Label;
class ScrollView;
class TextField;

enum class AlertControllerStyle : long { actionSheet = 0, alert = 1 };
enum class AlertActionStyle : long { defaultStyle = 0, cancel = 1, destructive = 2 };

// A button of an alert: title, style and the handler run when it is pressed.
class AlertAction {
 public:
  using Handler = std::function<void(AlertAction& action)>;

  static std::shared_ptr<AlertAction> actionWithTitle(std::optional<std::string> title, AlertActionStyle style,
                                                      Handler handler = nullptr);
  AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler)
      : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

  const std::optional<std::string>& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  const Handler& handler() const { return handler_; }

 private:
  std::optional<std::string> title_;
  AlertActionStyle style_;
  Handler handler_;
  bool enabled_ = true;
};
using AlertActionPtr = std::shared_ptr<AlertAction>;

// The platform's alert and action sheet: a title, a message, buttons
// (actions) and, for alerts, text fields. Presented like any controller; it
// covers the window without taking the presenter away (no disappearance
// calls under it). An action sheet on a tablet is a popover.
//
// A test (or the driver) presses a button by title or index: the alert is
// dismissed (without animation, so in the same turn) and then the action's
// handler runs, the platform's order.
class AlertController : public ViewController {
 public:
  static std::shared_ptr<AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                   std::optional<std::string> message,
                                                                   AlertControllerStyle preferredStyle);
  AlertController(std::optional<std::string> title, std::optional<std::string> message,
                  AlertControllerStyle preferredStyle);
  ~AlertController() override;

  const std::optional<std::string>& message() const { return message_; }
  void setMessage(std::optional<std::string> message);
  AlertControllerStyle preferredStyle() const { return style_; }

  // A second cancel action raises (base::Exception), as the platform does.
  void addAction(const AlertActionPtr& action);
  const std::vector<AlertActionPtr>& actions() const { return actions_; }
  const AlertActionPtr& preferredAction() const { return preferredAction_; }
  // Must be one of the actions (others are ignored).
  void setPreferredAction(const AlertActionPtr& action);

  // Alerts only: on an action sheet this raises, as the platform does.
  void addTextFieldWithConfigurationHandler(const std::function<void(TextField& textField)>& configurationHandler);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return textFields_; }

  // Presses a button: false for an unknown or disabled one, or while the
  // alert is still being presented or dismissed.
  bool pressActionWithTitle(const std::string& title);
  bool pressAction(std::size_t index);

  // A hardware keyboard's keys: Return presses the preferred action (or,
  // with none set, the one enabled action that is not the cancel one);
  // Escape the cancel action (or the only action of a one-button alert).
  // False when there is no such action or it is disabled.
  AlertActionPtr returnKeyAction() const;
  AlertActionPtr escapeKeyAction() const;
  bool pressReturnKey();
  bool pressEscapeKey();

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // The box sizes to its title and message, as the phone's does, up to the
  // screen's height; past it the title and message scroll (`headerView`).
  // Two buttons stand side by side when both titles fit their half, others
  // are stacked. Frames in the box's coordinates, one per action.
  const std::vector<Rect>& actionFrames() const { return actionFrames_; }
  std::shared_ptr<ScrollView> headerView() const { return header_; }

 private:
  bool press(const AlertActionPtr& action);
  void rebuild();

  std::optional<std::string> message_;
  AlertControllerStyle style_;
  std::vector<AlertActionPtr> actions_;
  AlertActionPtr preferredAction_;
  std::vector<std::shared_ptr<TextField>> textFields_;
  std::shared_ptr<View> box_;
  std::shared_ptr<ScrollView> header_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  std::vector<Rect> actionFrames_;
  std::vector<std::shared_ptr<View>> buttons_;
  // The top of the on-screen keyboard in the alert's view, while it is up:
  // an alert with a field sits above it, its buttons in sight.
  std::optional<double> keyboardTop_;
};

}  // namespace platform::ui
