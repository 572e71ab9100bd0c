#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// The records of the push stream: a message envelope with one of three
// typed bodies, filled from one JSON object by the JSON-to-record mapper.
// The protocol's words become numbers by fixed tables; an unknown word (any
// other spelling or letter case) or a missing one gives 0.

enum KLBSMessageType : std::uint64_t {
  KLBSMessageTypeUnknown = 0,
  KLBSMessageTypeCommandInvoke = 1,
  KLBSMessageTypeGeneric = 2,
  KLBSMessageTypeResourceChanged = 3,
};

enum KLCommandType : std::uint64_t {
  KLCommandTypeUnknown = 0,
  KLCommandTypeLiveChannelChange = 1,  // "live-channel-change"
  KLCommandTypeVodMoviePlayout = 2,    // "vod-movie-playout"
  KLCommandTypeRecordingPlayout = 3,   // "recording-playout"
};

enum KLResourceType : std::uint64_t {
  KLResourceTypeUnknown = 0,
  KLResourceTypeUserInfo = 1,
  KLResourceTypeUserList = 2,
  KLResourceTypeChannels = 3,
  KLResourceTypeChannelCategories = 4,
  KLResourceTypeFavouriteMovies = 5,
  KLResourceTypeFavouriteProducts = 6,
  KLResourceTypeReminders = 7,
  KLResourceTypeRecordings = 8,
  KLResourceTypeSeries = 9,
  KLResourceTypeSubscription = 10,
  KLResourceTypePurchasedProducts = 11,
  KLResourceTypeBuddyList = 12,
  KLResourceTypeGiftList = 13,
  KLResourceTypeUserToUserRecommendations = 14,
};

// What the three bodies share, so a message holds any of them; listeners
// tell them apart by the message's type (or a dynamic cast).
class KLBSMessageBody {
 public:
  virtual ~KLBSMessageBody() = default;
};

// The body of a CommandInvoke message. Read-only once made.
class KLCommandBody : public KLBSMessageBody {
 public:
  static std::shared_ptr<KLCommandBody> initWithDictionary(const platform::base::Any& dictionary,
                                                           platform::base::ErrorPtr* error);
  std::uint64_t command() const { return command_; }
  const platform::base::Array& arguments() const { return arguments_; }
  // The command's number for its word ("live-channel-change" 1, ...), 0 otherwise.
  static std::uint64_t commandForWord(const std::string& word);

 private:
  struct Fields;
  std::uint64_t command_ = 0;
  platform::base::Array arguments_;
};

// The body of a Generic message: the text shown to the user. Read-only.
class KLGenericBody : public KLBSMessageBody {
 public:
  static std::shared_ptr<KLGenericBody> initWithDictionary(const platform::base::Any& dictionary,
                                                           platform::base::ErrorPtr* error);
  // From "bodyString"; nothing when the body has none.
  const std::optional<std::string>& content() const { return content_; }

 private:
  struct Fields;
  std::optional<std::string> content_;
};

// The body of a ResourceChanged message: which resource changed. Read-only.
class KLResourceChangedBody : public KLBSMessageBody {
 public:
  static std::shared_ptr<KLResourceChangedBody> initWithDictionary(const platform::base::Any& dictionary,
                                                                   platform::base::ErrorPtr* error);
  std::uint64_t resource() const { return resource_; }
  // "USER_INFO" 1 ... "USER_TO_USER_RECOMMENDATIONS" 14, 0 otherwise.
  static std::uint64_t resourceForName(const std::string& name);
  // The reverse: the name, or the number in decimal when it has none.
  static std::string nameForResource(std::uint64_t resource);

 private:
  struct Fields;
  std::uint64_t resource_ = 0;
};

// A pushed message: the payload of event 29 under "eventData". Everything
// but bodyRaw is fixed once the message is made; bodyRaw has a setter and a
// lock, as listeners on several threads may read it.
class KLBSMessage {
 public:
  // Maps the object and then decodes the body by the type. nullptr, and the
  // mapper's error, when the object cannot be mapped.
  static std::shared_ptr<KLBSMessage> initWithDictionary(const platform::base::Any& dictionary,
                                                         platform::base::ErrorPtr* error);

  const std::optional<std::string>& id() const { return id_; }
  const std::optional<std::string>& senderId() const { return senderId_; }
  // One of the three body records, or nullptr.
  const std::shared_ptr<KLBSMessageBody>& body() const { return body_; }
  std::uint64_t type() const { return type_; }
  // The "body" object as it came; nothing when there was none or it was not an object.
  std::optional<platform::base::Dictionary> bodyRaw() const;
  void setBodyRaw(std::optional<platform::base::Dictionary> bodyRaw);

  // The body as its own kind; nullptr when the message holds another kind.
  template <class Body>
  std::shared_ptr<Body> bodyAs() const {
    return std::dynamic_pointer_cast<Body>(body_);
  }

  // 1 "CommandInvoke", 2 "Generic", 3 "ResourceChanged", otherwise "Unknown type".
  std::string getTypeString() const;
  static std::string typeString(std::uint64_t type);
  static std::uint64_t typeForWord(const std::string& word);
  // For log lines: id, sender, type and body.
  std::string description() const;

 private:
  struct Fields;
  // The completion step after mapping: decodes the body by the type.
  void didFinishMapping();

  std::optional<std::string> id_;
  std::optional<std::string> senderId_;
  std::shared_ptr<KLBSMessageBody> body_;
  std::uint64_t type_ = 0;
  // The "body" value exactly as given (JSON null included), for decoding;
  // absent when the object has no "body".
  std::optional<platform::base::Any> rawBodyValue_;
  mutable std::mutex mutex_;
  std::optional<platform::base::Dictionary> bodyRaw_;
};

using KLBSMessagePtr = std::shared_ptr<KLBSMessage>;

// One entry of the messaging modes answer: where a mode is reached and how.
enum KLMessagingClientModeType : std::uint64_t {
  KLMessagingClientModeTypeUnknown = 0,
  KLMessagingClientModeTypePoll = 1,         // "poll"
  KLMessagingClientModeTypeNginxStream = 2,  // "nginxstream"
};

class KLMessagingClientMode {
 public:
  static std::shared_ptr<KLMessagingClientMode> initWithDictionary(const platform::base::Any& dictionary,
                                                                   platform::base::ErrorPtr* error);
  std::optional<std::string> address() const;
  void setAddress(std::optional<std::string> address);
  std::uint64_t type() const;
  void setType(std::uint64_t type);
  static std::uint64_t typeForWord(const std::string& word);

 private:
  struct Fields;
  mutable std::mutex mutex_;
  std::optional<std::string> address_;
  std::uint64_t type_ = 0;
};

using KLMessagingClientModePtr = std::shared_ptr<KLMessagingClientMode>;

}  // namespace lumidor
