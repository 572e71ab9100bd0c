/*
 * Presents a film to the screens by combining its descriptive information with its media. The
 * information comes either as a KOLContentInfo or through the protocol interface. The getters
 * prefer the first, then try the second, and otherwise return an empty value or 0. Title,
 * description, cover and cast first ask the active user whether the film is locked and return a
 * placeholder if so. Length and quality come from the media.
 */
#include "middleware/records/KLMovie.h"

#include <cmath>
#include <cstdlib>

#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "core/Util.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContentInfo.h"
#include "middleware/records/KOLContentMedia.h"
#include "model/KLContentInfoProtocol.h"
#include "platform/base/Format.h"
#include "platform/foundation/NumberFormatter.h"
#include "middleware/records/KLMediaResource.h"

namespace lumidor {

using platform::base::Any;

namespace {

std::string localized(const char* key) {
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}

// The platform's plain number parser: the whole text must be one number.
Any plainNumber(const std::string& text) {
  static const platform::foundation::NumberFormatter* parser = new platform::foundation::NumberFormatter();
  const std::optional<double> number = parser->numberFromString(text);
  if (!number) return Any();
  // Only a real within the 64-bit range can be a whole number (a cast of one
  // beyond it is undefined); any other stays a real.
  if (std::isfinite(*number) && std::fabs(*number) < 9.2e18) {
    // The cast back shows whether anything was lost: 42.0 survives and becomes the integer 42,
    // while 42.5 would come back as 42 and so stays a real.
    const auto whole = static_cast<std::int64_t>(*number);
    if (static_cast<double>(whole) == *number) return Any(whole);
  }
  return Any(*number);
}

}  // namespace

// The media pointer is copied into contentMedia_ and then moved into media_. Members initialise in
// declaration order, so contentMedia_ has to be declared before media_, or it would receive an
// already emptied pointer.
KLMovie::KLMovie(std::shared_ptr<KOLContentInfo> contentInfo, std::shared_ptr<KOLContentMedia> contentMedia)
    : contentInfo_(std::move(contentInfo)), contentMedia_(contentMedia), media_(std::move(contentMedia)) {}

// The cast leaves contentMedia_ null when the media is some other implementation, while media_
// keeps it either way. It has to run before the move, so the declaration order matters here too.
// contentInfo_ is not set, which sends the getters on to info_.
KLMovie::KLMovie(ThroughInterfaces, std::shared_ptr<KLContentInfoProtocol> contentInfo,
                 std::shared_ptr<KLContentMediaProtocol> contentMedia)
    : contentMedia_(std::dynamic_pointer_cast<KOLContentMedia>(contentMedia)),
      info_(std::move(contentInfo)),
      media_(std::move(contentMedia)) {}

std::shared_ptr<KLMovie> KLMovie::initWithContentInfo(std::shared_ptr<KOLContentInfo> contentInfo,
                                                      std::shared_ptr<KOLContentMedia> andContentMedia) {
  return std::make_shared<KLMovie>(std::move(contentInfo), std::move(andContentMedia));
}

std::shared_ptr<KLUser> KLMovie::activeUser() const {
  {
    // The inner block releases the lock before the user manager is called.
    std::lock_guard lock(mutex_);
    if (activeUser_) return activeUser_;
  }
  // The user manager is asked outside our lock; the first user kept wins.
  auto current = KLUserManager::sharedInstance().getCurrentUser();
  std::lock_guard lock(mutex_);
  // Checked again because another thread may have stored a user while the lock was free. If there
  // is no current user the member stays null, and the next call asks the manager again.
  if (!activeUser_) activeUser_ = std::move(current);
  return activeUser_;
}

// Setting null drops the kept user, so the next activeUser call fetches the current one.
void KLMovie::setActiveUser(std::shared_ptr<KLUser> activeUser) {
  std::lock_guard lock(mutex_);
  activeUser_ = std::move(activeUser);
}

bool KLMovie::isTrailer() const {
  std::lock_guard lock(mutex_);
  return isTrailer_;
}

void KLMovie::setIsTrailer(bool isTrailer) {
  std::lock_guard lock(mutex_);
  isTrailer_ = isTrailer;
}

KLMovie::Text KLMovie::uid() const { return media_ ? media_->contentMediaId() : Text(); }

// Derived from the uid on each call: "123" gives the number 123, and a uid that is not one whole
// number text gives Null.
Any KLMovie::id() const {
  const Text text = uid();
  return text ? plainNumber(*text) : Any();
}

bool KLMovie::isParentalyLocked() const {
  // Without a user nothing is locked.
  auto user = activeUser();
  return user && user->isParentalyLockedForContent(this);
}

KLMovie::Text KLMovie::title() const {
  // The lock is tested before the information is touched, so the placeholder is returned even when
  // there is no title.
  if (isParentalyLocked()) return localized("RAZIV_PARENTAL_LOCK_VOD_TITLE");
  return contentInfo_ ? contentInfo_->title() : info_ ? info_->title() : Text();
}

KLMovie::Text KLMovie::movieDescription() const {
  if (isParentalyLocked()) return localized("RAZIV_PARENTAL_LOCK_VOD_DESCRIPTION");
  if (!contentInfo_ && !info_) return Text();
  const Text description = contentInfo_ ? contentInfo_->contentDescription() : info_->contentDescription();
  // Text without tags is returned unchanged and skips the conversion.
  if (!description || !Util::hasHtmlTags(*description)) return description;
  platform::base::ErrorPtr error;
  std::optional<std::string> plain = Util::removeHtmlTags(*description, &error);
  if (!plain) {
    const Text name = contentInfo_ ? contentInfo_->title() : info_->title();
    KLLog(3, "Failed to remove HTML tags from movie's description: %@. Error: %@", name ? Any(*name) : Any(),
          error ? Any(error->localizedDescription()) : Any());
    // A failed conversion falls back to the original text, tags included, rather than to an empty
    // description.
    return description;
  }
  return plain;
}

KLMovie::Text KLMovie::coverUrl() const {
  if (isParentalyLocked()) return std::string(kParentalLockCoverImage);
  return contentInfo_ ? contentInfo_->poster() : info_ ? info_->poster() : Text();
}

KLMovie::Text KLMovie::cast() const {
  if (isParentalyLocked()) return localized("RAZIV_PARENTAL_LOCK_VOD_CAST");
  return contentInfo_ ? contentInfo_->actors() : info_ ? info_->actors() : Text();
}

KLMovie::Text KLMovie::director() const {
  return contentInfo_ ? contentInfo_->director() : info_ ? info_->director() : Text();
}

Any KLMovie::genres() const { return contentInfo_ ? contentInfo_->genres() : info_ ? info_->genres() : Any(); }

std::int64_t KLMovie::duration() const {
  if (!media_) return 0;
  // Only the first resource of the chosen list counts. With 5400999 milliseconds there, the result
  // is 5400 seconds.
  const auto resources = isTrailer() ? media_->promoResources() : media_->mediaResources();
  if (resources.empty() || !resources.front()) return 0;
  // Milliseconds to whole seconds, the fraction dropped toward zero.
  return resources.front()->duration().intValue() / 1000;
}

std::int64_t KLMovie::ageRating() const {
  return contentInfo_ ? contentInfo_->ageRating().intValue() : info_ ? info_->ageRating().intValue() : 0;
}

std::int64_t KLMovie::year() const {
  if (contentInfo_) return contentInfo_->year().intValue();
  const Text text = info_ ? info_->year() : Text();
  // The interface gives the year as text, of which only the leading number is read: "1999-2001"
  // gives 1999, and text without a leading number gives 0.
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

bool KLMovie::isHD() const {
  // The match is exact, so "HD" or a missing quality is not high definition.
  const Text quality = media_ ? media_->quality() : Text();
  return quality && *quality == "hd";
}

KLMovie::Text KLMovie::contentInfoId() const {
  return contentInfo_ ? contentInfo_->contentInfoId() : info_ ? info_->contentInfoId() : Text();
}

std::string KLMovie::description() const {
  auto text = [](const Text& t) { return t ? Any(*t) : Any(); };
  // Goes through the public getters, so a locked film shows its placeholders here as well.
  return platform::base::format("[Movie] title: %@\ndescription: %@", text(title()), text(movieDescription()));
}

}  // namespace lumidor
