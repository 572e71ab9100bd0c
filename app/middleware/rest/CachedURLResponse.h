#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLRequest.h"
#include "platform/records/ManagedObject.h"
#include "platform/records/Predicate.h"

namespace platform::records {
class ManagedObjectContext;
}

namespace lumidor {

// The last stored answer to one middleware URL (entity "CachedURLResponse"),
// keyed by the MD5 digest of the URL's absolute string. Numbers are seconds
// since 1970. The caching URL protocol fills, dates and serves it.
class CachedURLResponse : public platform::records::ManagedObject {
 public:
  using ManagedObject::ManagedObject;
  using Context = platform::records::ManagedObjectContext;
  using Predicate = platform::records::Predicate;

  static constexpr const char* kEntityName = "CachedURLResponse";
  static std::string entityName() { return kEntityName; }
  // Makes contexts build this class for the entity; every operation below
  // calls it, so callers need not.
  static void registerEntityClass();

  // Fields (absent when not set).
  std::optional<std::string> cacheControl() const { return stringForKey("cacheControl"); }
  std::optional<platform::net::Data> data() const { return dataForKey("data"); }
  std::optional<std::string> encoding() const { return stringForKey("encoding"); }
  std::optional<std::string> mimeType() const { return stringForKey("mimeType"); }
  std::optional<double> timestamp() const { return doubleForKey("timestamp"); }
  std::optional<std::string> url() const { return stringForKey("url"); }
  std::optional<std::string> lastModified() const { return stringForKey("lastModified"); }
  std::optional<std::string> urlHash() const { return stringForKey("urlHash"); }
  std::optional<std::string> eTag() const { return stringForKey("eTag"); }
  std::optional<double> expires() const { return doubleForKey("expires"); }

  // The first run of digits right after "max-age=" (case-sensitive), as
  // seconds; nothing (with a console line) when there is none, and nothing
  // when it does not fit a signed 64-bit integer.
  static std::optional<std::int64_t> parseMaxAge(const std::string& cacheControl);

  // Fills the record from an answer (not saved). Header names are matched
  // without case; a missing header keeps the field's old value.
  void update(const platform::net::URLRequest& request, const platform::net::HTTPURLResponse& response,
              const platform::net::Data& data);
  // Renews `expires` from the stored cache-control's max-age (not saved).
  void refreshExpiry();
  // Expired without `expires`, with `expires` <= 0 or before now.
  bool isExpired() const;
  static bool isExpired(std::optional<double> expires);

  // When the stored answer to a URL digest was stored and until when it is
  // fresh, read without its body; nothing when none is stored.
  struct Stamp {
    std::optional<double> timestamp;
    std::optional<double> expires;
  };
  static std::optional<Stamp> storedStamp(const std::string& urlHash, Context& context);
  // "If-Modified-Since" with the last-modified value, else "If-None-Match"
  // with the etag, else nothing.
  std::optional<std::map<std::string, std::string>> conditionalHeaders() const;

  // Lookups in `context`: the records matching the predicate (nothing when
  // the fetch fails), the first one, or the first one or a new unsaved one.
  static std::optional<std::vector<std::shared_ptr<CachedURLResponse>>> fetch(
      const std::optional<Predicate>& predicate, std::optional<std::size_t> limit, Context& context);
  static std::shared_ptr<CachedURLResponse> find(const Predicate& predicate, Context& context);
  static std::shared_ptr<CachedURLResponse> findOrCreate(const Predicate& predicate, Context& context);

  // The predicate "urlHash == %@" for a digest.
  static Predicate urlHashPredicate(const std::string& urlHash);
};

// The expiry of one stored entity list (entity "ResourceMeta").
class ResourceMeta : public platform::records::ManagedObject {
 public:
  using ManagedObject::ManagedObject;
  static constexpr const char* kEntityName = "ResourceMeta";
  static void registerEntityClass();

  std::optional<double> createdAt() const { return doubleForKey("createdAt"); }
  std::optional<double> expiresAt() const { return doubleForKey("expiresAt"); }
  std::optional<double> updatedAt() const { return doubleForKey("updatedAt"); }
  std::optional<std::string> resource() const { return stringForKey("resource"); }
};

// Declared by the model; nothing reads or writes it.
class ResourcesExpirations : public platform::records::ManagedObject {
 public:
  using ManagedObject::ManagedObject;
  static constexpr const char* kEntityName = "ResourcesExpirations";
  static void registerEntityClass();
};

}  // namespace lumidor
