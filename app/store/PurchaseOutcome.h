// Whether a failed purchase or subscription may still have gone through.
#pragma once
#include "platform/base/Error.h"

namespace lumidor::PurchaseOutcome {

// A purchase whose answer was lost may have been carried out: the middleware
// failed while answering (5xx), the request timed out, the connection was
// lost, or a success answer could not be read. Such an outcome is unknown,
// and what the profile holds must be read again before Buy is offered again.
// A refusal (4xx) or a request that never left (no connection, no address)
// bought nothing.
bool isUnknown(const platform::ErrorPtr& error);

}  // namespace lumidor::PurchaseOutcome
