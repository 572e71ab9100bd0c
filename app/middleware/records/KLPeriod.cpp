/*
 * Maps a period's two time limits from JSON and guards them for later reads and changes. The
 * conversion turns milliseconds into seconds before the setters store them, so the setters
 * themselves expect seconds. Each limit is locked separately, so reading both while another thread
 * changes them can mix old and new.
 */
#include "middleware/records/KLPeriod.h"

#include <vector>

#include "middleware/rest/KLJSONMapper.h"
#include "middleware/records/KLStoreRecordSupport.h"

namespace lumidor {

using platform::base::Any;

namespace {

Any seconds(const Any* value) {
  // For example, 1700000000999 ms becomes 1700000000 s. Without a usable number the result stays
  // empty.
  const auto s = KLStoreRecordSupport::secondsFromMilliseconds(value);
  return s ? Any(*s) : Any();
}

std::optional<std::int64_t> optionalInt(const Any& v) {
  // Null must stay unset, since 0 would be a real time, the start of 1970.
  if (v.isNull()) return std::nullopt;
  return v.intValue();
}

const std::vector<KLJSONField<KLPeriod>>& periodFields() {
  static const std::vector<KLJSONField<KLPeriod>> table{
      {"from", "from", KLJSONKind::Integer, [](KLPeriod& p, const Any& v) { p.setFrom(optionalInt(v)); },
       [](const KLPeriod& p) { return p.from() ? Any(*p.from()) : Any(); }, seconds},
      {"to", "to", KLJSONKind::Integer, [](KLPeriod& p, const Any& v) { p.setTo(optionalInt(v)); },
       [](const KLPeriod& p) { return p.to() ? Any(*p.to()) : Any(); }, seconds},
  };
  return table;
}

}  // namespace

std::shared_ptr<KLPeriod> KLPeriod::initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error) {
  auto period = std::make_shared<KLPeriod>();
  if (!KLJSONMapper::map(dictionary, *period, periodFields(), error)) return nullptr;
  return period;
}

std::optional<std::int64_t> KLPeriod::from() const {
  std::lock_guard lock(mutex_);
  return from_;
}
void KLPeriod::setFrom(std::optional<std::int64_t> from) {
  std::lock_guard lock(mutex_);
  from_ = from;
}
std::optional<std::int64_t> KLPeriod::to() const {
  std::lock_guard lock(mutex_);
  return to_;
}
void KLPeriod::setTo(std::optional<std::int64_t> to) {
  std::lock_guard lock(mutex_);
  to_ = to;
}

}  // namespace lumidor
