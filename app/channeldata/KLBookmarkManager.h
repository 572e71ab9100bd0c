// The profile's bookmarks in films and recordings.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor {

class KLBookmark;

// The bookmark manager: the positions at which the user stopped watching
// (automatic bookmarks, type 1) or that the user marked (manual, type 2),
// with the languages chosen then. Class operations only, run synchronously
// on the caller's thread (never the main thread: they may ask the
// middleware).
//
// The list lives in the memory cache under "<region>-<user id>" and
// USER_BOOKMARKS as an immutable std::vector of bookmarks (the middleware's
// order, bookmarks set here appended). Changes store a new list, never edit
// the cached one, and each read-change-store runs under one lock, so two
// changes at once never lose each other.
class KLBookmarkManager {
 public:
  using Any = platform::base::Any;
  using ErrorPtr = platform::base::ErrorPtr;
  using BookmarkPtr = std::shared_ptr<KLBookmark>;
  using Bookmarks = std::vector<BookmarkPtr>;
  // A 32-bit random number (the platform's arc4random by default).
  using RandomSource = std::function<std::uint32_t()>;

  KLBookmarkManager() = delete;

  // The user's bookmarks; nothing with error 20011 when nobody is signed in.
  static std::optional<Bookmarks> getBookmarksWithError(ErrorPtr* error);
  // The bookmarks of the content (both types, list order). An absent uid
  // answers an empty list at once; nobody signed in: nothing with 20011.
  static std::optional<Bookmarks> getBookmarksForContentId(const std::optional<std::string>& contentUid,
                                                           ErrorPtr* error);
  // Sends the bookmark; true when the middleware took it. The cached list
  // then holds it too: an automatic one replaces the content's automatic
  // one; a manual one past MAX_BOOKMARKS_PER_CONTENT manual bookmarks (over
  // the whole list) pushes out the oldest manual one. When the list could
  // not be read first, the cache is left as it is (never replaced by a list
  // holding only the new bookmark).
  static bool setBookmarkForContentForContentUid(const std::string& contentUid, const Any& offset,
                                                 std::uint64_t bookmartType,
                                                 const std::optional<std::string>& subtitleLang,
                                                 const std::optional<std::string>& audioLang, ErrorPtr* error);
  // Deletes the bookmark of the content uid, type and offset. True when the
  // middleware deleted it and the fresh cached list (if any) dropped it;
  // false with 20006 when a fresh list does not hold it.
  static bool deleteBookmarkWithUid(const std::string& uid, const Any& offset, std::uint64_t type, ErrorPtr* error);

  // The fresh cached list; else the middleware's (status 200 only, then
  // cached); else, on 408, 500 or 503, the expired cached list with half a
  // lifetime more; else an empty list, logged, with error 10000.
  static Bookmarks tryToGetUserBookmarksData(ErrorPtr* error);
  // This device's uid, sent with every change.
  static std::string p_deviceUid();

  // The serial queue for the bookmark work of one content: what is queued
  // here for a uid runs after everything queued before it for that uid, so
  // a read queued behind a write (the resume point a closing player saves)
  // sees it. Contents share a few queues, picked by the uid.
  static platform::dispatch::QueuePtr queueForContentUid(const std::string& contentUid);

  // Replaces the random source of local bookmark ids (tests); an empty
  // function restores the platform's.
  static void setRandomSource(RandomSource source);
};

}  // namespace lumidor
