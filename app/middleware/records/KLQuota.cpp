/*
 * Builds the quota record from the middleware's JSON in two steps. The mapper first fills a plain
 * local struct by way of a table of dotted key paths, and the values are then moved into a new
 * record. The record needs no setters this way, and its fields are complete before the caller
 * receives the pointer.
 */
#include "middleware/records/KLQuota.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"

namespace lumidor {

using platform::base::Any;

namespace {

// The mapper fills the numbers before the record is shared.
struct Numbers {
  Any pernamentFree, pernamentLimit, temporaryFree, temporaryLimit, seriesFree, seriesLimit;
};

const std::vector<KLJSONField<Numbers>>& quotaFields() {
  using Field = KLJSONField<Numbers>;
  // Built on the first call and reused by later ones. The first string carries the property's
  // spelling and the second the path in the answer, so the two spellings must not be evened out.
  static const std::vector<Field> table = {
      {"pernamentFree", "permanent.free", KLJSONKind::Number, [](Numbers& n, const Any& v) { n.pernamentFree = v; },
       nullptr},
      {"pernamentLimit", "permanent.limit", KLJSONKind::Number,
       [](Numbers& n, const Any& v) { n.pernamentLimit = v; }, nullptr},
      {"temporaryFree", "temporary.free", KLJSONKind::Number, [](Numbers& n, const Any& v) { n.temporaryFree = v; },
       nullptr},
      {"temporaryLimit", "temporary.limit", KLJSONKind::Number,
       [](Numbers& n, const Any& v) { n.temporaryLimit = v; }, nullptr},
      {"seriesFree", "series.free", KLJSONKind::Number, [](Numbers& n, const Any& v) { n.seriesFree = v; }, nullptr},
      {"seriesLimit", "series.limit", KLJSONKind::Number, [](Numbers& n, const Any& v) { n.seriesLimit = v; },
       nullptr},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLQuota> KLQuota::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  Numbers numbers;
  // Failure returns before a record exists, so a half-filled quota never reaches the caller.
  if (!KLJSONMapper::map(dictionary, numbers, quotaFields(), error)) return nullptr;
  auto quota = std::make_shared<KLQuota>();
  quota->pernamentFree_ = std::move(numbers.pernamentFree);
  quota->pernamentLimit_ = std::move(numbers.pernamentLimit);
  quota->temporaryFree_ = std::move(numbers.temporaryFree);
  quota->temporaryLimit_ = std::move(numbers.temporaryLimit);
  quota->seriesFree_ = std::move(numbers.seriesFree);
  quota->seriesLimit_ = std::move(numbers.seriesLimit);
  return quota;
}

}  // namespace lumidor
