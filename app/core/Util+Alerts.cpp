// Util: alerts with cancel, OK and retry buttons, optionally with a text field.
#include "core/KLLocalizationManager.h"
#include "core/Util.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"

namespace lumidor {

namespace ui = platform::ui;

namespace {

std::string localized(const char* key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// A button whose handler runs the block; a null block only closes the alert.
ui::AlertActionPtr button(const char* titleKey, ui::AlertActionStyle style, std::function<void()> block) {
  ui::AlertAction::Handler handler;
  // Wrapped only when there is a block: calling an empty std::function throws, so an empty one
  // must not hide inside a handler that looks set.
  if (block) handler = [block = std::move(block)](ui::AlertAction&) { block(); };
  return ui::AlertAction::actionWithTitle(localized(titleKey), style, std::move(handler));
}

// Cancel, OK and retry, in that order, for the bits that are set.
void addButtons(ui::AlertController& alert, Util::AlertButtons buttons, ui::AlertActionPtr ok,
                std::function<void()> cancelHandler, std::function<void()> retryHandler) {
  // The bits are tested one by one, so any mix works: Cancel with Retry adds two buttons and
  // leaves the ready-made ok action unused. A handler whose bit is not set is dropped with its
  // argument.
  if (buttons & Util::AlertButtonCancel) {
    alert.addAction(button("RAZIV_CANCEL", ui::AlertActionStyle::cancel, std::move(cancelHandler)));
  }
  // This action comes from the caller because the two overloads give it different handlers.
  if (buttons & Util::AlertButtonOK) alert.addAction(ok);
  if (buttons & Util::AlertButtonRetry) {
    alert.addAction(button("RAZIV_RETRY", ui::AlertActionStyle::destructive, std::move(retryHandler)));
  }
}

void present(const std::shared_ptr<ui::ViewController>& controller, const std::shared_ptr<ui::AlertController>& alert) {
  // Without a controller the alert is not presented, and the caller gets no sign of it.
  if (controller) controller->presentViewController(alert, true);
}

}  // namespace

void Util::showAlertViewInController(const std::shared_ptr<ui::ViewController>& controller, const std::string& title,
                                     const std::string& message, AlertButtons buttons,
                                     std::function<void()> okHandler, std::function<void()> cancelHandler,
                                     std::function<void()> retryHandler) {
  auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::alert);
  // All three handlers are moved on into the actions, so they live as long as the alert's buttons
  // do and may run long after this call has returned.
  addButtons(*alert, buttons, button("RAZIV_OK", ui::AlertActionStyle::defaultStyle, std::move(okHandler)),
             std::move(cancelHandler), std::move(retryHandler));
  present(controller, alert);
}

void Util::showAlertViewInController(const std::shared_ptr<ui::ViewController>& controller, const std::string& title,
                                     const std::string& message, AlertButtons buttons,
                                     std::function<void(std::shared_ptr<ui::TextField>)> okHandler,
                                     std::function<void()> cancelHandler, std::function<void()> retryHandler,
                                     const std::shared_ptr<ui::TextField>& withTextInput) {
  auto alert = ui::AlertController::alertControllerWithTitle(title, message, ui::AlertControllerStyle::alert);
  // The field passed in is only a model: the alert makes its own field and takes five settings
  // from it, not its text. Without a model no field is added, and the OK handler later gets null.
  if (withTextInput) {
    // Captured as a shared pointer, so the model is still there whenever the alert runs this
    // block, even if the caller has let go of it.
    alert->addTextFieldWithConfigurationHandler([model = withTextInput](ui::TextField& field) {
      field.setKeyboardType(model->keyboardType());
      field.setReturnKeyType(model->returnKeyType());
      field.setSecureTextEntry(model->isSecureTextEntry());
      field.setTextAlignment(model->textAlignment());
      field.setContentHorizontalAlignment(model->contentHorizontalAlignment());
    });
  }
  // Stays empty without an okHandler, so that OK then only closes the alert.
  ui::AlertAction::Handler handler;
  if (okHandler) {
    // Weak: the alert owns this handler.
    std::weak_ptr<ui::AlertController> weakAlert = alert;
    handler = [weakAlert, okHandler = std::move(okHandler)](ui::AlertAction&) {
      std::shared_ptr<ui::TextField> field;
      // The field is looked up when OK is pressed, so the handler can read what was typed. It
      // stays null when the alert is gone or has no field; okHandler runs all the same and must
      // accept null.
      if (auto alert = weakAlert.lock(); alert && !alert->textFields().empty()) field = alert->textFields().front();
      okHandler(field);
    };
  }
  // Built here and not through button(), whose block takes no argument: this handler needs the
  // alert, which therefore has to exist before its OK action.
  auto ok = ui::AlertAction::actionWithTitle(localized("RAZIV_OK"), ui::AlertActionStyle::defaultStyle,
                                             std::move(handler));
  addButtons(*alert, buttons, ok, std::move(cancelHandler), std::move(retryHandler));
  present(controller, alert);
}

}  // namespace lumidor
