#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/KLLogger.h"
#include "middleware/rest/KLServerResponse.h"
#include "middleware/rest/KLUserRequestsSupport.h"

// What the channel and guide request classes share: reading the elements of
// a list answer into records keyed by an id.
namespace lumidor::KLChannelRequestsSupport {

// The elements of a valid answer's "list" mapped with Record::initWithDictionary
// and put into a map under keyOf(record) (a record keyOf answers nullopt for
// is dropped); an element that does not map is logged and skipped. nullopt,
// after logging `failureText`, when the answer is not valid or has no usable
// "list"; the further-page flag is then left alone. Otherwise *fetchNextPage
// (when given) is set by the answer's "nextPageLink".
template <class Record, class KeyOf>
std::optional<std::map<std::int64_t, std::shared_ptr<Record>>> parseListPage(KLServerResponse& request,
                                                                            const platform::base::Any& response,
                                                                            bool* fetchNextPage, const char* className,
                                                                            KeyOf keyOf, const char* failureText) {
  request.didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!request.lastResponsePassed() || !list) {
    KLLog(3, "%@", failureText);
    return std::nullopt;
  }
  std::map<std::int64_t, std::shared_ptr<Record>> records;
  for (const platform::base::Any& element : *list) {
    platform::base::ErrorPtr error;
    auto record = Record::initWithDictionary(element, &error);
    if (!record) {
      KLUserRequestsSupport::logMappingFailure(className, error);
      continue;
    }
    const std::optional<std::int64_t> key = keyOf(*record);
    if (key) records[*key] = std::move(record);
  }
  if (fetchNextPage) *fetchNextPage = KLServerResponse::nextPageFlag(response);
  return records;
}

}  // namespace lumidor::KLChannelRequestsSupport
