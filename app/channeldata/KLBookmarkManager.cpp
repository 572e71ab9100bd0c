#include "channeldata/KLBookmarkManager.h"

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "core/KLLogger.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/records/KLBookmarkTypesHelper.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Format.h"
#include "platform/security/Digest.h"

namespace lumidor {

using platform::base::Any;
using platform::base::ErrorPtr;
using Bookmarks = KLBookmarkManager::Bookmarks;
using BookmarkPtr = KLBookmarkManager::BookmarkPtr;

namespace {

// Orders every read-change-store of the cached list.
std::mutex& listMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

std::mutex& randomMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

KLBookmarkManager::RandomSource& randomSource() {
  static auto* source = new KLBookmarkManager::RandomSource();
  return *source;
}

std::uint32_t nextRandom() {
  std::lock_guard lock(randomMutex());
  if (randomSource()) return randomSource()();
  return platform::security::secureRandomUInt32();
}

std::string bookmarksKey() {
  auto& users = KLUserManager::sharedInstance();
  auto user = users.getCurrentUser();
  return platform::base::format("%@-%@", users.getRegion(), user ? user->id() : Any());
}

bool hasSignedInUser() { return KLUserManager::sharedInstance().getCurrentUser() != nullptr; }

ErrorPtr userNotFound() {
  ErrorPtr error = KLError::errorWithCode(20011);
  KLLog(3, "%@", error->localizedDescription());
  return error;
}

std::shared_ptr<const Bookmarks> freshCachedList() {
  return KLCacheManager::sharedInstance().getObject<Bookmarks>(bookmarksKey(), KLCacheType::USER_BOOKMARKS);
}

void storeList(Bookmarks list) {
  KLCacheManager::sharedInstance().setObject(std::make_shared<Bookmarks>(std::move(list)), bookmarksKey(),
                                             KLCacheType::USER_BOOKMARKS);
}

// The read of tryToGetUserBookmarksData; nothing on its failure path, so a
// change can tell "no bookmarks" from "could not read them".
std::optional<Bookmarks> readList(ErrorPtr* error) {
  const Any list = KLRestAPIManager::fetchWithStaleCacheRule(
      KLCacheManager::sharedInstance(), bookmarksKey(), KLCacheType::USER_BOOKMARKS,
      [](long* status) {
        return Any::object(std::make_shared<Bookmarks>(KLRestAPIManager::sharedInstance().requestUserBookmarks(status)));
      },
      error, "Could not get any user bookmarks.", nullptr, nullptr, false);
  auto bookmarks = list.getObject<Bookmarks>();
  if (!bookmarks) return std::nullopt;
  return *bookmarks;
}

bool sameOffset(const Any& a, const Any& b) {
  if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
  return a.doubleValue() == b.doubleValue();
}

// A local id until the next read brings the middleware's numbering: drawn
// from 1000 to 1254 as before, but never one another bookmark of the list
// holds. Screens find and remove a bookmark's mark by its id, so two alike
// would take each other's mark (a resume point consumed took the person's
// own bookmark with it).
std::int64_t localIdFor(const Bookmarks& list, std::uint32_t draw) {
  constexpr std::int64_t kFirst = 1000;
  constexpr std::int64_t kCount = 255;
  std::set<std::int64_t> taken;
  for (const auto& b : list) {
    if (b && !b->id().isNull()) taken.insert(b->id().intValue());
  }
  for (std::int64_t step = 0; step < kCount; ++step) {
    const std::int64_t id = kFirst + (static_cast<std::int64_t>(draw % kCount) + step) % kCount;
    if (!taken.contains(id)) return id;
  }
  // Every local number in use: past the range rather than a double.
  return std::max(*taken.rbegin(), kFirst + kCount - 1) + 1;
}

// Puts the new bookmark into the list by its kind's rule.
void applyNewBookmark(Bookmarks& list, const BookmarkPtr& bookmark, std::uint64_t type, const std::string& contentUid) {
  if (type == KLBookmarkTypeAuto) {
    // One automatic bookmark per content: the newer replaces the older.
    auto old = std::find_if(list.begin(), list.end(), [&](const BookmarkPtr& b) {
      return b && b->type() == KLBookmarkTypeAuto && b->contentUid() == contentUid;
    });
    if (old != list.end()) list.erase(old);
    list.push_back(bookmark);
    return;
  }
  list.push_back(bookmark);
  const auto manual = std::count_if(list.begin(), list.end(),
                                    [](const BookmarkPtr& b) { return b && b->type() != KLBookmarkTypeAuto; });
  const auto cap = KLConfigurationManager::sharedInstance().MAX_BOOKMARKS_PER_CONTENT();
  if (manual > cap) {
    auto oldest = std::find_if(list.begin(), list.end(),
                               [](const BookmarkPtr& b) { return b && b->type() != KLBookmarkTypeAuto; });
    if (oldest != list.end()) list.erase(oldest);
  }
}

}  // namespace

Bookmarks KLBookmarkManager::tryToGetUserBookmarksData(ErrorPtr* error) {
  return readList(error).value_or(Bookmarks{});
}

platform::dispatch::QueuePtr KLBookmarkManager::queueForContentUid(const std::string& contentUid) {
  // A fixed set: one content always lands on the same queue, and the set
  // does not grow with every film watched.
  static const auto* queues = [] {
    auto* made = new std::array<platform::dispatch::QueuePtr, 8>();
    for (std::size_t i = 0; i < made->size(); ++i) {
      (*made)[i] = platform::dispatch::makeSerial("bookmarks." + std::to_string(i));
    }
    return made;
  }();
  return (*queues)[std::hash<std::string>{}(contentUid) % queues->size()];
}

std::string KLBookmarkManager::p_deviceUid() { return KLDeviceManager::sharedInstance().getDeviceUID(); }

void KLBookmarkManager::setRandomSource(RandomSource source) {
  std::lock_guard lock(randomMutex());
  randomSource() = std::move(source);
}

std::optional<Bookmarks> KLBookmarkManager::getBookmarksWithError(ErrorPtr* error) {
  if (!hasSignedInUser()) {
    platform::base::setError(error, userNotFound());
    return std::nullopt;
  }
  return tryToGetUserBookmarksData(error);
}

std::optional<Bookmarks> KLBookmarkManager::getBookmarksForContentId(const std::optional<std::string>& contentUid,
                                                                     ErrorPtr* error) {
  if (!contentUid) return Bookmarks{};
  if (!hasSignedInUser()) {
    platform::base::setError(error, userNotFound());
    return std::nullopt;
  }
  Bookmarks matching;
  for (const auto& bookmark : tryToGetUserBookmarksData(error)) {
    if (bookmark && bookmark->contentUid() == *contentUid) matching.push_back(bookmark);
  }
  return matching;
}

bool KLBookmarkManager::setBookmarkForContentForContentUid(const std::string& contentUid, const Any& offset,
                                                           std::uint64_t bookmartType,
                                                           const std::optional<std::string>& subtitleLang,
                                                           const std::optional<std::string>& audioLang,
                                                           ErrorPtr* error) {
  if (!hasSignedInUser()) {
    platform::base::setError(error, userNotFound());
    return false;
  }
  const auto read = readList(error);
  const auto accepted = KLRestAPIManager::sharedInstance().requestSetUserBookmark(
      bookmartType, contentUid, offset, p_deviceUid(), subtitleLang, audioLang);
  if (!accepted) {
    KLLog(3, "Set Bookmark: could not set bookmark for content id %@", contentUid);
    return false;
  }
  const std::uint32_t draw = nextRandom();

  std::lock_guard lock(listMutex());
  // The list to change: the cached one as it is now (a change made by
  // another thread since our read is kept), else what we read.
  Bookmarks list;
  if (auto current = freshCachedList()) {
    list = *current;
  } else if (read) {
    list = *read;
  } else {
    // The list could not be read: storing a list of only this bookmark
    // would hide all the others for a lifetime. The middleware holds it; the
    // next read brings it with the rest.
    return true;
  }
  auto bookmark = KLBookmark::initWithData(Any(localIdFor(list, draw)), bookmartType, contentUid, offset, subtitleLang,
                                           audioLang);
  applyNewBookmark(list, bookmark, bookmartType, contentUid);
  storeList(std::move(list));
  return true;
}

bool KLBookmarkManager::deleteBookmarkWithUid(const std::string& uid, const Any& offset, std::uint64_t type,
                                              ErrorPtr* error) {
  if (!KLRestAPIManager::sharedInstance().requestDeleteUserBookmarkForUid(uid, offset, type, p_deviceUid())) {
    KLLog(3, "Could not delete bookmark for uid %@!", uid);
    return false;
  }
  std::lock_guard lock(listMutex());
  auto cached = freshCachedList();
  if (!cached) return true;
  Bookmarks list = *cached;
  // The bookmark the middleware deleted: this content's, of this type, at
  // this offset (another bookmark of the same content stays).
  auto it = std::find_if(list.begin(), list.end(), [&](const BookmarkPtr& b) {
    return b && b->contentUid() == uid && b->type() == type && sameOffset(b->offset(), offset);
  });
  if (it == list.end()) {
    ErrorPtr notFound = KLError::errorWithCode(20006);
    KLLog(3, "%@", notFound->localizedDescription());
    platform::base::setError(error, notFound);
    return false;
  }
  list.erase(it);
  storeList(std::move(list));
  return true;
}

}  // namespace lumidor
