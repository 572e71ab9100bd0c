// Collects the film store's categories from the middleware by tag, as the
// configuration asks.
#pragma once
#include <memory>
#include <optional>
#include <vector>

namespace lumidor {

class KLConfigurationManager;
class KLRestAPIManager;
class KLStoreCategory;

class KOLStoreCategoriesDataCollector {
 public:
  using Categories = std::vector<std::shared_ptr<KLStoreCategory>>;

  KOLStoreCategoriesDataCollector(KLRestAPIManager& restApiManager, KLConfigurationManager& configurationManager);

  // Every store category, with the "new" and "last" ones asked for again
  // (purchase periods from the configured number of days ago) when enabled
  // and dropped otherwise, and "all" and "top" dropped unless enabled.
  // Nothing when the first request or an enabled tag request fails (or the
  // first cannot be sent for want of a session).
  std::optional<Categories> collect();

 private:
  KLRestAPIManager& restApiManager_;
  KLConfigurationManager& configurationManager_;
};

}  // namespace lumidor
