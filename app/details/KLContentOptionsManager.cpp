/*
 * Decides which actions a details screen offers for a programme, recording, film or product, and
 * which of them can be pressed. The provide methods pick a builder, and the builder runs the
 * checkAndAdd rules in the order the buttons will appear. A rule reads the current state from the
 * managers and the store, then appends its options or leaves the list alone. A parental lock is
 * tested early in the builders, because it cuts the list down to the lock control. Lists stay
 * mutable while being built and are frozen on the way out.
 */
#include "details/KLContentOptionsManager.h"

#include <algorithm>
#include <set>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "channeldata/KLUserChannel.h"
#include "store/KOLSdk.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/KLThemeManager.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/records/KLParentalLockable.h"
#include "middleware/records/KLProduct.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/PurchasesInDoubt.h"
#include "platform/base/SystemLog.h"
#include "store/KOLStore.h"

namespace lumidor {


namespace {

std::shared_ptr<KLUser> optionsUser() { return KLUserManager::sharedInstance().getCurrentUser(); }

const KLParentalLockable* lockableContent(const KLContentProtocol& content) {
  // Gives null for content that is not a KLParentalLockable; that null is then passed on to the
  // user's lock checks.
  return dynamic_cast<const KLParentalLockable*>(&content);
}

bool optionsFlingOn() { return KLThemeManager::sharedInstance().featureFling() != 0; }

}  // namespace

// ---- Helpers ----

void KLContentOptionsManager::add(Options& options, std::uint64_t type, bool enabled) {
  options.push_back(KLContentOptionAction::initWithType(type, enabled));
}

KLContentOptions KLContentOptionsManager::frozen(const Options& options) {
  // Copies the pointers, not the options: both lists share the same objects, seen as const through
  // the new one.
  return KLContentOptions(options.begin(), options.end());
}

void KLContentOptionsManager::removeOption(std::uint64_t type, Options& options) {
  // Takes out the first match only, and leaves the list as it is when the type is absent.
  auto found = std::find_if(options.begin(), options.end(), [type](const auto& o) { return o && o->type() == type; });
  if (found != options.end()) options.erase(found);
}

bool KLContentOptionsManager::containsOption(std::uint64_t type, const Options& options) {
  return std::any_of(options.begin(), options.end(), [type](const auto& o) { return o && o->type() == type; });
}

bool KLContentOptionsManager::containsOption(std::uint64_t type, const KLContentOptions& options) {
  return std::any_of(options.begin(), options.end(), [type](const auto& o) { return o && o->type() == type; });
}

bool KLContentOptionsManager::isContentParentalyLocked(const KLParentalLockable* item) {
  auto user = optionsUser();
  // With no current user, nothing counts as locked.
  return user && user->isParentalyLockedForContent(item);
}

// Judges content by its selected media item alone. Content without media, an index outside the
// list or a null entry counts as not purchased and is logged.
bool KLContentOptionsManager::isContentPurchased(const KLContentProtocol& content) {
  const auto media = content.contentMediaItems();
  if (media.empty()) {
    KLLogger::log(0, __func__, __LINE__, "No content media items present for content: %@", content.title().value_or(""));
    return false;
  }
  const auto index = content.selectedContentMediaIdx().intValue();
  if (index < 0 || static_cast<std::size_t>(index) >= media.size() || !media[static_cast<std::size_t>(index)]) {
    KLLogger::log(0, __func__, __LINE__, "No content media at index %@ for content: %@", index,
                  content.title().value_or(""));
    return false;
  }
  const auto status = KOLSdk::sharedInstance().store()->syncPurchaseStatusForContentMedia(*media[index]);
  platform::base::SystemLog::write("=== MEDIA STATUS: " + std::to_string(status));
  // Statuses 1 and 2 count as purchased; any other value does not.
  return status == 1 || status == 2;
}

// True when the purchase group of the product, or of any one of its variants, is recorded as in
// doubt. A record without a group id cannot be in doubt itself.
bool KLContentOptionsManager::isPurchaseInDoubt(const KLProductProtocol& product) {
  auto inDoubt = [](const KLProductProtocol& record) {
    const auto group = record.purchaseGroupId();
    return group && PurchasesInDoubt::contains(PurchasesInDoubt::Kind::product, *group);
  };
  if (inDoubt(product)) return true;
  const auto variants = product.productVariants();
  return std::any_of(variants.begin(), variants.end(), [&](const auto& v) { return v && inDoubt(*v); });
}

// ---- Rules ----

void KLContentOptionsManager::checkAndAddParentalControlOption(Options& options, const KLParentalLockable* item) {
  auto user = optionsUser();
  // Adds nothing without a user, or for an item this user cannot lock. Otherwise exactly one
  // option of the pair is added, the one that reverses the present state.
  if (!user || !user->isParentalyLockableForContent(item)) return;
  add(options, isContentParentalyLocked(item) ? KLContentOptionActionTypeParentalUnlock
                                              : KLContentOptionActionTypeParentalLock);
}

void KLContentOptionsManager::checkAndAddRecordingOption(Options& options, const KLProgram& program) {
  // Whether a recording exists and when the programme airs together select one option: delete or
  // adopt for a current or past programme, unschedule or record for a future one.
  const auto recording = KLRecordingManager::getRecordingByProgramId(program.id(), nullptr);
  if (program.isCurrent() || program.isPast()) {
    if (recording) {
      add(options, KLContentOptionActionTypeDeleteRecording, program.isAvailableForWatching());
    } else {
      // Stays visible but greyed when the programme has no timeshift, rather than being left out.
      add(options, KLContentOptionActionTypeAdoptRecording, program.isTimeshiftAvailable());
    }
  } else if (program.isFuture()) {
    if (recording) {
      add(options, KLContentOptionActionTypeRemoveScheduleRecord);
    } else {
      platform::base::SystemLog::write("\n\n CAN RECORD \n\n");
      add(options, KLContentOptionActionTypeRecord, program.isAvailableForWatching() && program.isProgramRecordable());
    }
  }
}

void KLContentOptionsManager::checkAndAddSeriesRecordingOptions(Options& options, const KLProgram& program) {
  const std::string seriesUid = program.seriesUid();
  // A programme without a series id belongs to no series, so neither series option applies.
  if (seriesUid.empty()) return;
  // An existing series recording can be deleted whatever the programme's time, while a new one is
  // offered only from a future programme.
  if (KLRecordingManager::getSeriesRecordingBySeriesUId(seriesUid, program.channelId())) {
    add(options, KLContentOptionActionTypeDeleteSeriesRecording, program.isAvailableForWatching());
  } else if (program.isFuture()) {
    add(options, KLContentOptionActionTypeRecordSeries,
        program.isAvailableForWatching() && program.isProgramRecordable());
  }
}

void KLContentOptionsManager::checkAndAddFlingOption(Options& options, const KLProgram& program, bool enabled) {
  if (!optionsFlingOn()) return;
  const auto channel = KLChannelManager::getChannelById(program.channelId(), nullptr);
  // A past or future programme qualifies only through its channel's timeshift; a channel that
  // cannot be found counts as having none.
  if (program.isCurrent() || (channel && channel->timeshift())) {
    add(options, KLContentOptionActionTypeFling, enabled && program.isAvailableForWatching());
  }
}

void KLContentOptionsManager::checkAndAddFlingOption(Options& options, const KLContentProtocol& content, bool enabled) {
  if (!optionsFlingOn()) return;
  // The feature switch is tested first, so the purchase status is not asked for when flinging is
  // off.
  if (isContentPurchased(content) && !isContentParentalyLocked(lockableContent(content))) {
    add(options, KLContentOptionActionTypeFling, enabled);
  }
}

void KLContentOptionsManager::checkAndAddFlingOption(Options& options, const KLRecording&, bool enabled) {
  if (!optionsFlingOn()) return;
  // Sets no condition of its own beyond the feature switch; the caller works out whether the
  // button is enabled.
  add(options, KLContentOptionActionTypeFling, enabled);
}

void KLContentOptionsManager::checkAndAddFlingOption(Options& options, const KLProductProtocol& product, bool enabled) {
  if (!optionsFlingOn()) return;
  // Ownership, by purchase or because it is free, is not enough: the product must also be
  // consumable and unlocked.
  if ((product.isPurchased() || product.isFree()) && product.isConsumable() && !product.isParentallyLocked()) {
    add(options, KLContentOptionActionTypeFling, enabled);
  }
}

void KLContentOptionsManager::checkAndAddTrailerOption(Options& options, const KLContentProtocol& content) {
  // The trailer button is added in every case and greyed when there are no promo resources.
  add(options, KLContentOptionActionTypeTrailer, !content.promoResources().empty());
}

// Favourites are stored as products, so a film counts as a favourite when any favourite product
// contains an item with the same content info id.
void KLContentOptionsManager::checkAndAddFavouriteOption(Options& options, const KLContentProtocol& content) {
  platform::base::ErrorPtr error;
  const auto favourites = KOLSdk::sharedInstance().store()->syncFavouriteProductsWithError(&error);
  // When the favourites cannot be read, the film is treated as not marked, so the button is still
  // there.
  if (!favourites) {
    if (error) {
      KLLogger::log(3, __func__, __LINE__, "Could not get favourite products. %@", error->localizedDescription());
    }
    add(options, KLContentOptionActionTypeMarkFavourite);
    return;
  }
  std::set<std::string> contentInfoIds;
  for (const auto& product : *favourites) {
    if (!product) continue;
    for (const auto& item : product->contentItems()) {
      if (item && item->contentInfoId()) contentInfoIds.insert(*item->contentInfoId());
    }
  }
  const auto id = content.contentInfoId();
  // Content without an id can match nothing and is offered for marking.
  add(options, id && contentInfoIds.count(*id) ? KLContentOptionActionTypeUnmarkFavourite
                                               : KLContentOptionActionTypeMarkFavourite);
}

void KLContentOptionsManager::checkAndAddFavouriteOption(Options& options, const KLProductProtocol& product) {
  // One favourite variant is enough for the whole product to be offered for unmarking.
  add(options, product.isFavouritedOrHasFavouriteVariant() ? KLContentOptionActionTypeUnmarkFavourite
                                                            : KLContentOptionActionTypeMarkFavourite);
}

void KLContentOptionsManager::checkAndAddPurchasedOption(Options& options, const KLProductProtocol& product) {
  // A purchase is offered only while it is switched on in the configuration, enabled for the
  // product and still needed. One whose earlier answer is in doubt is held back too, so that it is
  // not bought twice.
  if (!KLConfigurationManager::sharedInstance().PURCHASE_OPTION_VISIBLE() || !product.isPurchaseEnabled() ||
      product.isPurchased() || product.isFree() || isPurchaseInDoubt(product)) {
    return;
  }
  const auto kind = product.isPackage() ? KLContentOptionActionTypePurchasePackage : KLContentOptionActionTypePurchase;
  // Preorder is tested before the purchase period and wins when both hold. It has a single type,
  // so packages and single products share it.
  if (product.isAvailableForPreorder()) {
    add(options, KLContentOptionActionTypePreorder);
    return;
  }
  if (product.isInPurchasePeriod()) {
    add(options, kind);
    return;
  }
  // When the product itself is not on sale, a variant can still bring in the purchase option. The
  // return after the first one keeps it to a single button, of the product's kind even if that
  // variant is open for preorder.
  for (const auto& variant : product.productVariants()) {
    if (!variant || (variant->isPurchased() && variant->isFree())) continue;
    if (variant->isInPurchasePeriod() || variant->isAvailableForPreorder()) {
      add(options, kind);
      return;
    }
  }
}

void KLContentOptionsManager::checkAndAddWatchOption(Options& options, const KLProductProtocol& product) {
  if (!product.isConsumable()) return;
  // The product's own state is tried first, then the variants until one is free or purchased.
  // Share is tied to Watch here: both are added or neither.
  bool watchable = product.isFree() || product.isPurchased();
  for (const auto& variant : product.productVariants()) {
    if (watchable) break;
    watchable = variant && (variant->isFree() || variant->isPurchased());
  }
  if (!watchable) return;
  add(options, KLContentOptionActionTypeWatch);
  add(options, KLContentOptionActionTypeShare);
}

// ---- Builders ----

KLContentOptionsManager::Options KLContentOptionsManager::programOptions(const Any& programId) {
  Options options;
  const auto program = KLEpgManager::getProgramById(programId, nullptr);
  if (!program) {
    // With no programme for the id, the channel now playing stands in, and the list holds at most
    // its lock or unlock option.
    const auto channel = KLChannelManager::sharedInstance().getCurrentPlayingChannel();
    auto user = optionsUser();
    if (channel && channel->isParentalLocked()) {
      add(options, KLContentOptionActionTypeParentalUnlock);
    } else if (user && user->isParentalyLockableForContent(channel.get())) {
      add(options, KLContentOptionActionTypeParentalLock);
    }
    return options;
  }
  const bool catchup = program->isTimeshiftAvailable();
  // A locked programme returns here with at most the unlock option, so nothing below can offer a
  // way to play or record it.
  if (isContentParentalyLocked(program.get())) {
    checkAndAddParentalControlOption(options, program.get());
    return options;
  }
  if (program->isCurrent() || program->isPast()) {
    // The first button opens the channel either way: as live viewing while the programme is on, as
    // a switch to the channel once it has ended.
    add(options, program->isCurrent() ? KLContentOptionActionTypeWatchLive : KLContentOptionActionTypeSwitchToChannel);
    // Left out without timeshift, but only greyed when timeshift exists and the programme is not
    // available for watching.
    if (catchup) add(options, KLContentOptionActionTypePlayFromStart, program->isAvailableForWatching());
    checkAndAddRecordingOption(options, *program);
    checkAndAddSeriesRecordingOptions(options, *program);
    checkAndAddFlingOption(options, *program, true);
    checkAndAddParentalControlOption(options, program.get());
    add(options, KLContentOptionActionTypeShare);
  } else if (program->isFuture()) {
    add(options, KLContentOptionActionTypeSwitchToChannel);
    checkAndAddRecordingOption(options, *program);
    checkAndAddSeriesRecordingOptions(options, *program);
    // A reminder already set can be removed regardless of availability; setting a new one requires
    // the programme to be available for watching.
    if (program->hasValidReminder()) {
      add(options, KLContentOptionActionTypeUnsetReminder);
    } else {
      add(options, KLContentOptionActionTypeSetReminder, program->isAvailableForWatching());
    }
    checkAndAddParentalControlOption(options, program.get());
    add(options, KLContentOptionActionTypeShare);
  }
  return options;
}

KLContentOptions KLContentOptionsManager::getOptionsForRecordingsTypeForRecording(
    const std::shared_ptr<KLRecording>& recording) {
  Options options;
  // Without a recording, the two usual buttons are shown greyed instead of an empty menu.
  if (!recording) {
    add(options, KLContentOptionActionTypeWatchRecording, false);
    add(options, KLContentOptionActionTypeSaveEpisode, false);
    return frozen(options);
  }
  const bool fullyRecorded = recording->isFullyRecorded();
  add(options, KLContentOptionActionTypeWatchRecording, fullyRecorded);
  const auto devices = KLDeviceManager::sharedInstance().getDeviceList(nullptr);
  // Flinging needs both a non-empty device list and a finished recording; otherwise the button is
  // greyed.
  checkAndAddFlingOption(options, *recording, !devices.empty() && fullyRecorded);
  for (const auto& listed : KLRecordingManager::getRecordings()) {
    // Deleting is offered for a recording that the manager lists, matched by id, and not merely
    // because an object was passed in.
    if (listed && listed->id() == recording->id()) add(options, KLContentOptionActionTypeDeleteRecording);
  }
  const auto seriesUid = recording->seriesUid();
  // Saving an episode makes sense only within a series recording, so it appears together with
  // deleting the series. It stays greyed until the episode is fully recorded.
  if (seriesUid && KLRecordingManager::getSeriesRecordingBySeriesUId(*seriesUid, recording->channelId())) {
    add(options, KLContentOptionActionTypeDeleteSeriesRecording);
    add(options, KLContentOptionActionTypeSaveEpisode, fullyRecorded);
  }
  return frozen(options);
}

KLContentOptionsManager::Options KLContentOptionsManager::recordingScreenOptions(const std::string& recordingUid) {
  const auto recording = KLRecordingManager::getRecordingById(recordingUid, nullptr);
  std::shared_ptr<KLUserChannel> channel;
  if (recording && !recording->channelId().isNull()) {
    channel = KLChannelManager::getChannelById(recording->channelId(), nullptr);
  }
  Options options;
  // The lock tested is the channel's, not the recording's. A missing recording or channel skips
  // this test and goes on to the ordinary list.
  if (channel && isContentParentalyLocked(channel.get())) {
    checkAndAddParentalControlOption(options, channel.get());
    return options;
  }
  const auto list = getOptionsForRecordingsTypeForRecording(recording);
  // The shared builder returns const pointers while this list holds mutable ones. The cast is
  // sound because the options were created as non-const objects.
  for (const auto& option : list) options.push_back(std::const_pointer_cast<KLContentOptionAction>(option));
  checkAndAddParentalControlOption(options, channel.get());
  return options;
}

KLContentOptionsManager::Options KLContentOptionsManager::filmOptions(const KLContentPtr& content) {
  Options options;
  if (!content) return options;
  // Asks the content itself whether it is locked, whereas the programme and channel paths ask the
  // current user.
  if (content->isParentallyLocked()) {
    checkAndAddParentalControlOption(options, lockableContent(*content));
    return options;
  }
  checkAndAddFavouriteOption(options, *content);
  const auto media = content->contentMediaItems();
  // Watch depends on the first media item, while the fling rule below looks at the selected one.
  if (!media.empty() && media.front() && media.front()->isPurchased()) {
    platform::base::SystemLog::write("==== media PURCHASED " + content->title().value_or(""));
    add(options, KLContentOptionActionTypeWatch);
  }
  add(options, KLContentOptionActionTypeShare);
  checkAndAddTrailerOption(options, *content);
  checkAndAddFlingOption(options, *content, true);
  checkAndAddParentalControlOption(options, lockableContent(*content));
  return options;
}

std::optional<KLContentOptions> KLContentOptionsManager::provideOptionsForContentId(const Any& contentId,
                                                                                    std::uint64_t type) {
  // Type 1 is a programme id and type 3 a recording id, read as text. Any other type gives no
  // value, which a caller can tell apart from an empty list.
  if (type == 1) return frozen(programOptions(contentId));
  if (type == 3) return frozen(recordingScreenOptions(contentId.stringValue()));
  return std::nullopt;
}

std::optional<KLContentOptions> KLContentOptionsManager::provideOptionsForContentUid(const std::string& contentUid,
                                                                                     std::uint64_t type) {
  // A text id is accepted for recordings only; type 1 gives no value here.
  if (type == 3) return frozen(recordingScreenOptions(contentUid));
  return std::nullopt;
}

KLContentOptions KLContentOptionsManager::provideOptionsForContent(const KLContentPtr& content, std::uint64_t) {
  return frozen(filmOptions(content));
}

KLContentOptions KLContentOptionsManager::provideOptionsForContent(const KLContentPtr& content,
                                                                   const KLProductPtrProtocol& product,
                                                                   std::uint64_t type) {
  // Two lists are kept so that the product's options, such as purchase, end up ahead of the
  // content's, whichever is filled first.
  Options productList;
  Options contentList;
  if (!product) return frozen(filmOptions(content));
  // A locked product hides everything else, including its purchase option.
  if (product->isParentallyLocked()) {
    add(contentList, KLContentOptionActionTypeParentalUnlock);
  } else if (!content) {
    // With no content there is nothing to play, so only the product's favourite and purchase
    // options apply.
    checkAndAddFavouriteOption(productList, *product);
    checkAndAddPurchasedOption(productList, *product);
  } else if (product->subscriptionId() &&
             !KolvaneSdk::sharedInstance().isSupscriptionActiveWithSubscriptionId(product->subscriptionId())) {
    // While the product's subscription is not active, the content can be previewed and shared but
    // neither watched nor bought from here.
    checkAndAddTrailerOption(contentList, *content);
    add(contentList, KLContentOptionActionTypeShare);
  } else {
    // Starts from the plain film list and then takes out what the product does not allow. If the
    // film is locked, that list holds at most the unlock option and the removals find nothing.
    contentList = filmOptions(content);
    // Only type 2 keeps the favourite buttons.
    if (type != 2) {
      removeOption(KLContentOptionActionTypeMarkFavourite, contentList);
      removeOption(KLContentOptionActionTypeUnmarkFavourite, contentList);
    }
    if (!product->isConsumable()) {
      removeOption(KLContentOptionActionTypeWatch, contentList);
      removeOption(KLContentOptionActionTypeShare, contentList);
    }
    const bool owned = product->isPurchased() || product->isFree();
    if (!owned) {
      // The film rule may have added Watch because of its media item; a product that is not owned
      // overrules that and offers the purchase instead.
      removeOption(KLContentOptionActionTypeWatch, contentList);
      checkAndAddPurchasedOption(productList, *product);
    }
    if (product->isPackage()) removeOption(KLContentOptionActionTypeFling, contentList);
    // Covers ownership that the media item does not show. A free, consumable product with an
    // unpurchased first item gets no Watch from the film rule, so it is added here, after Share
    // and Trailer. The unlock test keeps Watch from appearing beside a film that is still locked.
    if (owned && product->isConsumable() && !containsOption(KLContentOptionActionTypeWatch, contentList) &&
        !containsOption(KLContentOptionActionTypeParentalUnlock, contentList)) {
      add(contentList, KLContentOptionActionTypeWatch);
    }
  }
  productList.insert(productList.end(), contentList.begin(), contentList.end());
  return frozen(productList);
}

// Builds the list for a product shown without content. A null product gives an empty list and a
// locked one just the unlock option.
KLContentOptions KLContentOptionsManager::provideOptionsForProduct(const KLProductPtrProtocol& product) {
  Options options;
  if (!product) return {};
  if (product->isParentallyLocked()) {
    add(options, KLContentOptionActionTypeParentalUnlock);
    return frozen(options);
  }
  checkAndAddFavouriteOption(options, *product);
  checkAndAddPurchasedOption(options, *product);
  // A package is a bundle to buy rather than something to play, so it gets neither Watch, Share
  // nor Fling.
  if (!product->isPackage()) {
    checkAndAddWatchOption(options, *product);
    checkAndAddFlingOption(options, *product, true);
  }
  return frozen(options);
}

}  // namespace lumidor
