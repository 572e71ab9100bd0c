/*
 * Keeps the profiles signed in on this device as an ordered list of id and record pairs, plus the
 * active profile's id and the automatic sign-in flag. One mutex guards all three, and lookups scan
 * the list linearly. The active profile is held only as an id and resolved on each request.
 * Archiving writes the records without their keys, and decoding rebuilds the list through the same
 * setters.
 */
#include "middleware/signin/KLUsersPersistedData.h"

#include <algorithm>

namespace lumidor {

using platform::base::Any;

namespace {

// The predicate holds a reference to id, so use it only while that id is alive.
auto byId(const Any& id) {
  return [&id](const KLUsersPersistedData::Entry& entry) { return entry.first == id; };
}

}  // namespace

KLUsersPersistedData::KLUsersPersistedData() { registerArchiveClass(); }

Any KLUsersPersistedData::activeUserId() const {
  std::lock_guard lock(mutex_);
  return activeUserId_;
}

void KLUsersPersistedData::setActiveUserId(Any activeUserId) {
  std::lock_guard lock(mutex_);
  activeUserId_ = std::move(activeUserId);
}

bool KLUsersPersistedData::isAutoLogin() const {
  std::lock_guard lock(mutex_);
  return isAutoLogin_;
}

void KLUsersPersistedData::setIsAutoLogin(bool isAutoLogin) {
  std::lock_guard lock(mutex_);
  isAutoLogin_ = isAutoLogin;
}

// The list is a copy, but its record pointers are shared with the store.
KLUsersPersistedData::Users KLUsersPersistedData::authorizedUsers() const {
  std::lock_guard lock(mutex_);
  return authorizedUsers_;
}

void KLUsersPersistedData::setAuthorizedUsers(Users authorizedUsers) {
  std::lock_guard lock(mutex_);
  authorizedUsers_ = std::move(authorizedUsers);
}

// Returns nullptr also when the active id has no entry in the list, as after that profile's
// removal.
KLUserPtr KLUsersPersistedData::getActiveUser() const {
  std::lock_guard lock(mutex_);
  if (activeUserId_.isNull()) return nullptr;
  auto it = std::find_if(authorizedUsers_.begin(), authorizedUsers_.end(), byId(activeUserId_));
  return it == authorizedUsers_.end() ? nullptr : it->second;
}

// The first known region in list order wins, whichever profile is active: regions Null, 5, 7 give
// 5.
Any KLUsersPersistedData::getRegionId() const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, user] : authorizedUsers_) {
    if (user && !user->regionId().isNull()) return user->regionId();
  }
  return Any();
}

// Replacing keeps the position: storing a new record 2 into 1, 2, 3 leaves that order. A null
// record is ignored.
void KLUsersPersistedData::setAuthorizedUser(const KLUserPtr& user) {
  if (!user) return;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(authorizedUsers_.begin(), authorizedUsers_.end(), byId(user->id()));
  if (it != authorizedUsers_.end()) {
    it->second = user;
  } else {
    authorizedUsers_.emplace_back(user->id(), user);
  }
}

KLUserPtr KLUsersPersistedData::getAuthorizedUserById(const Any& id) const {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(authorizedUsers_.begin(), authorizedUsers_.end(), byId(id));
  return it == authorizedUsers_.end() ? nullptr : it->second;
}

bool KLUsersPersistedData::removeAuthorizedUserById(const Any& id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(authorizedUsers_.begin(), authorizedUsers_.end(), byId(id));
  if (it == authorizedUsers_.end()) return false;
  authorizedUsers_.erase(it);
  return true;
}

void KLUsersPersistedData::encodeWithCoder(platform::foundation::Coder& coder) const {
  Users users;
  {
    std::lock_guard lock(mutex_);
    coder.encodeValue(activeUserId_, "activeUserId");
    coder.encodeBool(isAutoLogin_, "isAutoLogin");
    // Copied under the same lock as the two values above, so the archive is one consistent state;
    // the records are then encoded with the lock released.
    users = authorizedUsers_;
  }
  // Every record is stored under its own id, so the records alone rebuild
  // the dictionary, in its order.
  std::vector<KLUserPtr> records;
  for (const auto& entry : users) {
    if (entry.second) records.push_back(entry.second);
  }
  coder.encodeObjects(records, "authorizedUsers");
}

void KLUsersPersistedData::registerArchiveClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    KLUser::registerArchiveClass();
    platform::foundation::ArchiveRegistry::registerClass(
        kArchiveClassName, [](const platform::foundation::Decoder& decoder) {
          // This constructor calls registerArchiveClass again, which does nothing by then because
          // decoding happens after registration.
          auto store = std::make_shared<KLUsersPersistedData>();
          store->setActiveUserId(decoder.decodeValueForKey("activeUserId"));
          store->setIsAutoLogin(decoder.decodeBoolForKey("isAutoLogin"));
          for (const auto& user : decoder.decodeObjectsForKey<KLUser>("authorizedUsers")) store->setAuthorizedUser(user);
          return store;
        });
  });
}

}  // namespace lumidor
