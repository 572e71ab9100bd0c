#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "details/KLContentOptionAction.h"
#include "platform/base/Any.h"
#include "model/KLContentProtocol.h"
#include "model/KLProductProtocol.h"

namespace lumidor {

class KLParentalLockable;
class KLProgram;
class KLRecording;
class KLUserChannel;

// Builds the option lists of the details screens: which actions a
// programme, recording, film or product allows now, in order, each enabled
// or not. Stateless.
//
// The builders ask the guide, channel, recording and device managers and
// the store, which may wait for the middleware: call them off the main
// thread. Errors of those managers are never passed on: a failed lookup
// counts as missing.
class KLContentOptionsManager {
 public:
  using Any = platform::base::Any;
  using Options = std::vector<std::shared_ptr<KLContentOptionAction>>;

  // Programme options for type 1, recording options for type 3 (the id as
  // decimal text is the recording id); nothing for other types.
  static std::optional<KLContentOptions> provideOptionsForContentId(const Any& contentId, std::uint64_t type);
  // Recording options for type 3; nothing for other types.
  static std::optional<KLContentOptions> provideOptionsForContentUid(const std::string& contentUid, std::uint64_t type);
  static KLContentOptions provideOptionsForContent(const KLContentPtr& content, std::uint64_t type);
  // The product's options followed by its film's.
  static KLContentOptions provideOptionsForContent(const KLContentPtr& content, const KLProductPtrProtocol& product,
                                                   std::uint64_t type);
  static KLContentOptions provideOptionsForProduct(const KLProductPtrProtocol& product);
  // Without the parental rule.
  static KLContentOptions getOptionsForRecordingsTypeForRecording(const std::shared_ptr<KLRecording>& recording);

  static void removeOption(std::uint64_t type, Options& options);
  static bool containsOption(std::uint64_t type, const Options& options);
  static bool containsOption(std::uint64_t type, const KLContentOptions& options);
  // The content's selected media is free (1) or bought (2); a selection
  // outside its media list is not purchased.
  static bool isContentPurchased(const KLContentProtocol& content);
  // The current profile's lock hides the item (nothing is locked without a
  // profile or for an item of no lockable kind).
  static bool isContentParentalyLocked(const KLParentalLockable* item);
  // A purchase of the product (or of one of its variants) was sent and its
  // outcome is not known yet: it is not offered for sale again meanwhile.
  static bool isPurchaseInDoubt(const KLProductProtocol& product);

  // ---- The rules: each appends at most one option ----
  static void checkAndAddRecordingOption(Options& options, const KLProgram& program);
  static void checkAndAddSeriesRecordingOptions(Options& options, const KLProgram& program);
  static void checkAndAddTrailerOption(Options& options, const KLContentProtocol& content);
  static void checkAndAddFavouriteOption(Options& options, const KLContentProtocol& content);
  static void checkAndAddFavouriteOption(Options& options, const KLProductProtocol& product);
  static void checkAndAddPurchasedOption(Options& options, const KLProductProtocol& product);
  static void checkAndAddWatchOption(Options& options, const KLProductProtocol& product);
  static void checkAndAddParentalControlOption(Options& options, const KLParentalLockable* item);
  static void checkAndAddFlingOption(Options& options, const KLProgram& program, bool enabled);
  static void checkAndAddFlingOption(Options& options, const KLContentProtocol& content, bool enabled);
  static void checkAndAddFlingOption(Options& options, const KLRecording& recording, bool enabled);
  static void checkAndAddFlingOption(Options& options, const KLProductProtocol& product, bool enabled);

 private:
  static KLContentOptions frozen(const Options& options);
  static void add(Options& options, std::uint64_t type, bool enabled = true);
  static Options programOptions(const Any& programId);
  static Options recordingScreenOptions(const std::string& recordingUid);
  static Options filmOptions(const KLContentPtr& content);
};

}  // namespace lumidor
