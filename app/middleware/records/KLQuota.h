#pragma once
#include <memory>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// The user's recording quota. The property names keep the spelling
// "pernament" of the app's other code; the middleware's keys are spelt
// "permanent". A missing number reads as nothing (Null).
class KLQuota {
 public:
  using Any = platform::base::Any;

  KLQuota() = default;

  // The mapper's initialiser over "permanent.free", "permanent.limit",
  // "temporary.free", "temporary.limit", "series.free" and "series.limit".
  static std::shared_ptr<KLQuota> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);

  const Any& pernamentFree() const { return pernamentFree_; }
  const Any& pernamentLimit() const { return pernamentLimit_; }
  const Any& temporaryFree() const { return temporaryFree_; }
  const Any& temporaryLimit() const { return temporaryLimit_; }
  const Any& seriesFree() const { return seriesFree_; }
  const Any& seriesLimit() const { return seriesLimit_; }

 private:
  // Written only by the initialiser, before the record is shared.
  Any pernamentFree_, pernamentLimit_, temporaryFree_, temporaryLimit_, seriesFree_, seriesLimit_;
};

using KLQuotaPtr = std::shared_ptr<KLQuota>;

}  // namespace lumidor
