/*
 * Builds a channel's time-shift limit from a JSON dictionary by letting the shared mapper walk a
 * field table, whose setters write straight into the record.
 */
#include "middleware/records/KLChannelTimeshiftInfo.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"

namespace lumidor {

using platform::base::Any;

// The record has no public setters. The header befriends this struct, so the lambdas can reach the
// private members.
struct KLChannelTimeshiftInfoMapping {
  using R = KLChannelTimeshiftInfo;
  static const std::vector<KLJSONField<R>>& fields() {
    static const std::vector<KLJSONField<R>> table = {
        {"channelId", "channelId", KLJSONKind::Number, [](R& r, const Any& v) { r.channelId_ = v; }, nullptr},
        {"maxOffset", "expiration", KLJSONKind::Integer,
         [](R& r, const Any& v) {
           // Null clears the limit, which keeps "none given" apart from a limit of 0.
           if (v.isNull()) {
             r.maxOffset_.reset();
           } else {
             r.maxOffset_ = static_cast<std::uint64_t>(v.intValue());
           }
         },
         nullptr},
    };
    return table;
  }
};

std::shared_ptr<KLChannelTimeshiftInfo> KLChannelTimeshiftInfo::initWithDictionary(const Any& dictionary,
                                                                                   platform::base::ErrorPtr* error) {
  auto info = std::make_shared<KLChannelTimeshiftInfo>();
  if (!KLJSONMapper::map(dictionary, *info, KLChannelTimeshiftInfoMapping::fields(), error)) return nullptr;
  return info;
}

}  // namespace lumidor
