#pragma once
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "middleware/records/KLUser.h"
#include "platform/base/Any.h"
#include "platform/foundation/KeyedArchive.h"

namespace lumidor {

// The profile store: every profile signed in on this device, the active
// one and the automatic-sign-in switch. The user manager keeps it in the
// persistent storage, archived with every property of its records.
//
// authorizedUsers is a dictionary from profile id (a number) to record in
// insertion order (the order the store is walked in); ids compare as
// numbers. The store is shared between threads and guarded by its lock.
class KLUsersPersistedData : public platform::foundation::Archivable {
 public:
  using Any = platform::base::Any;
  using Entry = std::pair<Any, KLUserPtr>;
  using Users = std::vector<Entry>;

  // No active profile, automatic sign-in off, no profiles.
  KLUsersPersistedData();

  // The id of the active profile; Null for none.
  Any activeUserId() const;
  void setActiveUserId(Any activeUserId);
  bool isAutoLogin() const;
  void setIsAutoLogin(bool isAutoLogin);
  // A copy of the dictionary (the records themselves are shared).
  Users authorizedUsers() const;
  void setAuthorizedUsers(Users authorizedUsers);

  // The record under activeUserId, or nullptr.
  KLUserPtr getActiveUser() const;
  // The regionId of the first profile, in the dictionary's order, that has
  // one; Null when none has. Not necessarily the active profile's region.
  Any getRegionId() const;
  // Stores the record under its id, in place of a record of the same id.
  void setAuthorizedUser(const KLUserPtr& user);
  KLUserPtr getAuthorizedUserById(const Any& id) const;
  // Removes the record of that id; false when there was none.
  bool removeAuthorizedUserById(const Any& id);

  static constexpr const char* kArchiveClassName = "KLUsersPersistedData";
  std::string archiveClassName() const override { return kArchiveClassName; }
  void encodeWithCoder(platform::foundation::Coder& coder) const override;
  static void registerArchiveClass();

 private:
  mutable std::mutex mutex_;
  Any activeUserId_;
  bool isAutoLogin_ = false;
  Users authorizedUsers_;
};

using KLUsersPersistedDataPtr = std::shared_ptr<KLUsersPersistedData>;

}  // namespace lumidor
