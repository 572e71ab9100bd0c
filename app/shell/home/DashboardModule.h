#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/base/Error.h"

namespace lumidor {

class KolvaneSdk;
class Promotion;

// The dashboard's source of promotions: the promotions request of the SDK
// facade it keeps.
class DashboardModule {
 public:
  using Promotions = std::vector<std::shared_ptr<Promotion>>;
  using Completion = std::function<void(std::optional<Promotions> promotions, platform::ErrorPtr error)>;

  // Over the shared facade.
  DashboardModule();
  explicit DashboardModule(KolvaneSdk& kolSdk);

  KolvaneSdk& kolSdk() const { return *kolSdk_; }

  // The promotions request on the facade's network controller; the
  // completion runs once on the main queue with the list (nothing when
  // there is none) and the error.
  void promotions(Completion completion);

 private:
  KolvaneSdk* kolSdk_;
};

}  // namespace lumidor
