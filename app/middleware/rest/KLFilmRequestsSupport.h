#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

// What the content request classes share: id lists in the query, and the
// parse of a "list" answer into records.
namespace lumidor {
class KLServerResponse;
}

namespace lumidor::KLFilmRequestsSupport {

// The ids sorted ascending as text, each encoded as a query value, joined
// with "," (an id holding "," or "&" cannot split the list).
std::string joinedIdList(std::vector<std::string> ids);
// The same for ids of any kind: numbers sort by value, texts as text.
std::string joinedIdList(platform::base::Array ids);

// The list parse of the content requests: the common check (an invalid
// answer gives error 10002 with `invalidText` and false); an answer without
// "list" gives false without an error; otherwise `map` runs for every
// element, in order, and true is answered. `map` answers false (and its
// error) for an element it rejects; the error goes to `error`, the element
// is left out and the rest are kept.
bool parseList(KLServerResponse& request, const platform::base::Any& response, const char* invalidText,
               platform::base::ErrorPtr* error,
               const std::function<bool(const platform::base::Any& element, platform::base::ErrorPtr* error)>& map);

// The favourite parse: any answer the executor handed over is success. A
// missing answer is a failure with 10009 "No data available!"; the
// middleware's error object and the executor's time-out are failures with
// the error they left on the request. Failures log `failureLog` at level 3.
bool processAnyAnswer(KLServerResponse& request, const platform::base::Any& response, const char* failureLog,
                      platform::base::ErrorPtr* error);

}  // namespace lumidor::KLFilmRequestsSupport
