#pragma once
#include <utility>

#include "platform/base/Any.h"

namespace lumidor {

// One subscriber profile. Least form for now: the profile id and region
// that cache keys and requests are built with; the mapped profile fields,
// the access token and the parental state come with the user record.
class KLUser {
 public:
  KLUser() = default;
  KLUser(platform::base::Any id, platform::base::Any regionId) : id_(std::move(id)), regionId_(std::move(regionId)) {}

  // The profile id (a number), key of the profile store.
  const platform::base::Any& id() const { return id_; }
  const platform::base::Any& regionId() const { return regionId_; }

 private:
  platform::base::Any id_;
  platform::base::Any regionId_;
};

}  // namespace lumidor
