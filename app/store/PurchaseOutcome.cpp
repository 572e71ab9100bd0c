#include "store/PurchaseOutcome.h"

#include "pipeline/RequestOperation.h"
#include "pipeline/SubscriptionsStore.h"

namespace lumidor::PurchaseOutcome {

bool isUnknown(const platform::ErrorPtr& error) {
  if (!error) return true;  // no record in the answer: it was answered, then unreadable
  if (const auto status = RequestOperation::statusCodeOf(error)) return *status >= 500;
  if (error->domain() == platform::base::kURLErrorDomain) {
    switch (error->code()) {
      case -1001:  // timed out
      case -1005:  // the network connection was lost
      case -1011:  // bad server response
      case -1017:  // the answer could not be parsed
        return true;
      default:
        return false;  // it never reached the middleware
    }
  }
  // "kolvanne" 1: answered with success but no record could be read.
  return error->domain() == SubscriptionsStore::kParseErrorDomain;
}

}  // namespace lumidor::PurchaseOutcome
