#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/foundation/KeyedArchive.h"

namespace lumidor {

// One entry of the cache: the cached record (or list), the moment it stops
// being fresh and the lifetime it was stored with. An item never changes once
// made: it is shared, never copied (a copy would be the same item), and any
// thread may read it.
//
// Archived (the file store's format) as "object", "date" (the expiry date)
// and "cacheInterval" (the lifetime in whole seconds).
class KLCacheItem final : public platform::foundation::Archivable {
 public:
  static constexpr const char* kArchiveClassName = "KLCacheItem";

  // initWithObject:expiryTime: — expires `expiryTime` seconds from now.
  KLCacheItem(platform::base::Any object, std::int64_t expiryTime);
  // The three fields as they are (what decoding restores).
  KLCacheItem(platform::base::Any object, platform::base::Date expiryDate, double cacheInterval);

  const platform::base::Any& object() const { return object_; }
  platform::base::Date expiryDate() const { return expiryDate_; }
  double cacheInterval() const { return cacheInterval_; }

  // Archiving. A shared record in `object` is archived when it is an
  // Archivable stored as Any::object<Archivable>; a plain value (texts,
  // numbers, arrays, dictionaries) is archived as a value.
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encodeWithCoder(platform::foundation::Coder& coder) const override;
  // initWithCoder: — a missing date reads as 1970 (so the item is expired).
  static std::shared_ptr<KLCacheItem> initWithCoder(const platform::foundation::Decoder& decoder);
  // Makes KLCacheItem known to the unarchiver; safe to call many times.
  static void registerForArchiving();

  // Whole seconds of a lifetime, truncated toward zero; NaN gives 0 and
  // values beyond the 64-bit range give its ends.
  static std::int64_t wholeSeconds(double seconds);

 private:
  const platform::base::Any object_;
  const platform::base::Date expiryDate_;
  const double cacheInterval_;
};

}  // namespace lumidor
