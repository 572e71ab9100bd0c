/*
 * Builds one cache entry, writes it to an archive and restores it. The lifetime constructor fixes
 * the expiry date from the clock once. Decoding goes through the other constructor, which keeps
 * the archived date, so a restored entry has only the time it had left and starts no new lifetime.
 */
#include "core/KLCacheItem.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "platform/base/Clock.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Clock;
using platform::base::Date;
using platform::foundation::Archivable;
using platform::foundation::ArchiveRegistry;
using platform::foundation::Coder;
using platform::foundation::Decoder;

KLCacheItem::KLCacheItem(Any object, std::int64_t expiryTime)
    : object_(std::move(object)),
      expiryDate_(Clock::currentDate().dateByAddingTimeInterval(static_cast<double>(expiryTime))),
      cacheInterval_(static_cast<double>(expiryTime)) {}

KLCacheItem::KLCacheItem(Any object, Date expiryDate, double cacheInterval)
    : object_(std::move(object)), expiryDate_(expiryDate), cacheInterval_(cacheInterval) {}

std::int64_t KLCacheItem::wholeSeconds(double seconds) {
  // NaN fails both comparisons below and would reach the cast, whose result is undefined for it.
  if (std::isnan(seconds)) return 0;
  // 2^63 is exactly representable; anything at or beyond it would overflow the cast.
  constexpr double kLimit = 9223372036854775808.0;
  if (seconds >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (seconds <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(seconds);  // truncates toward zero
}

void KLCacheItem::encodeWithCoder(Coder& coder) const {
  // Asked first: an archivable record is a shared object too, and the next branch would write it
  // as nothing.
  if (auto record = object_.getObject<Archivable>()) {
    coder.encodeObject(record.get(), "object");
  } else if (object_.isNull() || object_.isObject()) {
    // A shared object that is not archivable cannot be written; it reads back as nothing.
    coder.encodeObject(nullptr, "object");
  } else {
    coder.encodeValue(object_, "object");
  }
  coder.encodeDate(expiryDate_, "date");
  // The fraction is lost here: a lifetime of 90.7 seconds is restored as 90.
  coder.encodeInteger(wholeSeconds(cacheInterval_), "cacheInterval");
}

std::shared_ptr<KLCacheItem> KLCacheItem::initWithCoder(const Decoder& decoder) {
  Any object;
  // Records and plain values share this key, so the value is read only when no record comes back.
  if (auto record = decoder.decodeObjectForKey("object")) {
    object = Any::object<Archivable>(std::move(record));
  } else {
    object = decoder.decodeValueForKey("object");
  }
  Date expiry = decoder.decodeDateForKey("date").value_or(Date());
  double interval = static_cast<double>(decoder.decodeIntegerForKey("cacheInterval"));
  return std::make_shared<KLCacheItem>(std::move(object), expiry, interval);
}

void KLCacheItem::registerForArchiving() {
  // Each manager that is constructed calls this, and the flag keeps the registration to one.
  static std::once_flag once;
  std::call_once(once, [] {
    ArchiveRegistry::registerClass(kArchiveClassName, [](const Decoder& decoder) -> platform::foundation::ArchivablePtr {
      return initWithCoder(decoder);
    });
  });
}

}  // namespace lumidor
