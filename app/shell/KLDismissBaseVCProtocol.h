#pragma once
#include <memory>

namespace platform::ui {
class ViewController;
}

namespace lumidor {

// What the purchase dialog holds (weakly) to have itself dismissed when it
// closes. One required operation.
class KLDismissBaseVCProtocol {
 public:
  virtual ~KLDismissBaseVCProtocol() = default;
  virtual void dismissBaseViewController(const std::shared_ptr<platform::ui::ViewController>& screen) = 0;
};

}  // namespace lumidor
