/*
 * Holds one media variant of a film: its languages, quality, purchase flag and the resources it
 * can be played from. parse fills the record from JSON under one lock, and the accessors copy
 * values in and out under that lock. The questions about mobile and HLS playback first take a copy
 * of the resource list and then examine it with the lock released. An absent list is kept apart
 * from an empty one, which decides whether those questions print a console line.
 */
#include "pipeline/ContentMedia.h"

#include <algorithm>

#include "core/Console.h"
#include "pipeline/MediaResourceResponseData.h"
#include "pipeline/RecordReads.h"

namespace lumidor {

namespace reads = RecordReads;
using platform::base::Any;

namespace {
// Makes one resource for each element, in the same order, without checking what the element holds;
// the result is as long as the JSON array.
ContentMedia::MediaResources resourcesOf(const std::vector<JSON>& elements) {
  ContentMedia::MediaResources out;
  out.reserve(elements.size());
  for (const auto& element : elements) {
    auto resource = std::make_shared<MediaResourceResponseData>();
    resource->parse(element);
    out.push_back(std::move(resource));
  }
  return out;
}
// The debug form of an optional value: Optional(...) or nil.
std::string debugText(const std::optional<std::string>& t) { return t ? "Optional(\"" + *t + "\")" : "nil"; }
// Two audios, en and fr, give Optional(["en", "fr"]); an empty list gives Optional([]), and an
// absent one nil.
std::string debugTexts(const ContentMedia::Texts& t) {
  if (!t) return "nil";
  std::string out = "Optional([";
  for (std::size_t i = 0; i < t->size(); ++i) out += (i ? ", \"" : "\"") + (*t)[i] + "\"";
  return out + "])";
}
}  // namespace

// Ids and quality are overwritten on every parse, while the lists change only when the JSON
// supplies them. The purchase flag is not read from JSON; it changes only through its setter.
void ContentMedia::parse(const JSON& j) {
  std::lock_guard lock(mutex_);
  id_ = reads::text(j["id"]);
  uid_ = reads::text(j["uid"]);
  contentInfoId_ = reads::text(j["contentInfoId"]);
  quality_ = reads::text(j["quality"]);
  threeD_ = j["threeD"].boolValue();
  // The test keeps an earlier list when this JSON has none, instead of replacing it with an absent
  // value.
  if (auto list = reads::texts(j["subtitles"])) subtitles_ = std::move(list);
  if (auto list = reads::texts(j["audios"])) audios_ = std::move(list);
  if (auto list = j["mediaResources"].array()) mediaResources_ = resourcesOf(*list);
  const JSON promo = j["promo"];
  // Promo resources sit one level deeper, so the outer value must be an object before its array is
  // looked up.
  if (promo.type() == JSON::Type::object) {
    if (auto list = promo["mediaResources"].array()) promoRes_ = resourcesOf(*list);
  }
}

// Stamps out a locked getter and setter pair; the getter returns a copy, so the caller needs no
// lock to use it.
#define MEDIA_VALUE(Type, getter, setter, member) \
  Type ContentMedia::getter() const {             \
    std::lock_guard lock(mutex_);                 \
    return member;                                \
  }                                               \
  void ContentMedia::setter(Type value) {         \
    std::lock_guard lock(mutex_);                 \
    member = std::move(value);                    \
  }
MEDIA_VALUE(ContentMedia::Text, contentInfoId, setContentInfoId, contentInfoId_)
MEDIA_VALUE(ContentMedia::Text, quality, setQuality, quality_)
MEDIA_VALUE(ContentMedia::Text, uid, setUid, uid_)
MEDIA_VALUE(bool, isPurchased, setIsPurchased, isPurchased_)
#undef MEDIA_VALUE

ContentMedia::Text ContentMedia::id() const {
  std::lock_guard lock(mutex_);
  return id_;
}
ContentMedia::Texts ContentMedia::audioList() const {
  std::lock_guard lock(mutex_);
  return audios_;
}
ContentMedia::Texts ContentMedia::subtitleList() const {
  std::lock_guard lock(mutex_);
  return subtitles_;
}
// The same list as audioList, in the Any form; setAudios converts back through textsOf.
Any ContentMedia::audios() const {
  std::lock_guard lock(mutex_);
  return reads::textsAny(audios_);
}
void ContentMedia::setAudios(Any audios) {
  std::lock_guard lock(mutex_);
  audios_ = reads::textsOf(audios);
}
Any ContentMedia::subtitles() const {
  std::lock_guard lock(mutex_);
  return reads::textsAny(subtitles_);
}
void ContentMedia::setSubtitles(Any subtitles) {
  std::lock_guard lock(mutex_);
  subtitles_ = reads::textsOf(subtitles);
}
bool ContentMedia::is3D() const {
  std::lock_guard lock(mutex_);
  return threeD_;
}
// Keeps absent and empty apart, which mediaResources() does not; the playback checks below rely on
// this.
std::optional<ContentMedia::MediaResources> ContentMedia::mediaResourcesIfAny() const {
  std::lock_guard lock(mutex_);
  return mediaResources_;
}
std::optional<ContentMedia::MediaResources> ContentMedia::promoRes() const {
  std::lock_guard lock(mutex_);
  return promoRes_;
}
// An absent list comes back as an empty one, for callers that only iterate.
ContentMedia::MediaResources ContentMedia::mediaResources() const {
  std::lock_guard lock(mutex_);
  return mediaResources_.value_or(MediaResources{});
}
void ContentMedia::setMediaResources(MediaResources mediaResources) {
  std::lock_guard lock(mutex_);
  // Storing an empty list still counts as having one, so mediaResourcesIfAny then returns an empty
  // list and not an absent value.
  mediaResources_ = std::move(mediaResources);
}

// Filters the promo list down to mobile media, keeping its order. An absent list prints a line and
// gives an empty result; a list without mobile entries gives the same result silently.
ContentMedia::MediaResources ContentMedia::promoResources() const {
  // promoRes() locks and copies the list of shared pointers, so the resources are questioned and
  // the console is written without holding this record's lock.
  const auto promos = promoRes();
  if (!promos) {
    consolePrint("Could not find promo resources!");
    return {};
  }
  MediaResources mobile;
  for (const auto& resource : *promos) {
    // The setter path accepts null pointers, so entries are tested before use.
    if (resource && resource->isMobileMedia()) mobile.push_back(resource);
  }
  return mobile;
}

bool ContentMedia::hasMobileMediaResource() const {
  const auto resources = mediaResourcesIfAny();
  if (!resources) {
    consolePrint("Could not find media resources!");
    return false;
  }
  // False for an empty list, and stops at the first mobile resource.
  return std::any_of(resources->begin(), resources->end(), [](const auto& r) { return r && r->isMobileMedia(); });
}

// One and the same resource must be both HLS and mobile: an HLS resource for another device beside
// a mobile one in another format gives false. Unlike hasMobileMediaResource, an absent list prints
// nothing.
bool ContentMedia::hasMobileResourcesInHls() const {
  const auto resources = mediaResourcesIfAny();
  if (!resources) return false;
  return std::any_of(resources->begin(), resources->end(),
                     [](const auto& r) { return r && r->isHls() && r->isMobileMedia(); });
}

// Reads the members directly because the getters would take the lock already held here. The ids
// fall back to not-set, while audios and quality use the Optional or nil form.
std::string ContentMedia::description() const {
  std::lock_guard lock(mutex_);
  return "Media: id: " + id_.value_or("not-set") + ", ContentInfoId: " + contentInfoId_.value_or("not-set") +
         ", Uid: " + uid_.value_or("not-set") + " audios: " + debugTexts(audios_) + ", quality: " +
         debugText(quality_) + " is3d: " + (threeD_ ? "true" : "false") +
         " isPurchased: " + (isPurchased_ ? "true" : "false");
}

}  // namespace lumidor
