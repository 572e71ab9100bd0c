#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/KLLogger.h"
#include "middleware/signin/KLOAuth.h"
#include "middleware/push/KLPersistentConnection.h"
#include "middleware/push/KLPushStreamFramer.h"
#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

enum KLMessagingClientStatus : std::uint64_t {
  KLMessagingClientStatusStarting = 0,
  KLMessagingClientStatusStarted = 1,
  KLMessagingClientStatusStopped = 2,
};

// The push-messaging client: asks the middleware for its messaging modes,
// opens one streaming connection to the nginxstream mode's address with the
// signed-in profile's token as the channel, and turns every message that
// arrives into event 29 ({"eventData": KLBSMessage}); a Generic message's
// text also goes to the information banner, on the main thread. Every
// status change posts event 28. It connects on events 23 and 26, stops on
// 22 and 27, and after a failure or a close by the server reconnects after
// a random delay of 0 to MESSAGING_RESTART_MAX_DELAY - 1 seconds (at once
// when that setting is 0 or less).
//
// The status, the current connection and the pending message text are kept
// under one lock; events are posted outside it. A report from a connection
// the client has replaced or closed is ignored, and a stop (22, 27) also
// cancels a pending reconnection and any connect still fetching the modes.
class KLMessagingClient : public KLPersistentConnectionProtocol {
 public:
  using RandomSource = std::function<std::uint32_t()>;

  // The most bytes of one unfinished message the client holds. Messages are
  // a few hundred bytes; one that grows past this without ending fails its
  // stream, which is dropped and reconnected as after any failure.
  static constexpr std::size_t kMaxMessageSize = KLPushStreamFramer::kMaxText;
  // The most bytes of one received block the log takes: a stream sending
  // junk must not fill the disk through it.
  static constexpr std::size_t kMaxLoggedBlock = 1024;
  // The most bytes of lines the stream's data may write to the log in a
  // minute (the blocks received and what their decoding logs): a flood from
  // the peer would otherwise push every earlier line out of the log. The
  // lines past it are counted and told in one line.
  static constexpr std::size_t kLoggedBytesPerMinute = 32 * 1024;

  static KLMessagingClient& sharedInstance();
  // Tests sharing a process: a client already made is stopped and forgets
  // its connection, token, address, waiting banners and the random source
  // and listener a test set, as if just made. Makes none. It hears no event
  // until it is asked for again, as a client not yet made hears none.
  static void resetForTesting();

  // Starts a connection attempt; nothing unless the status is 2. Blocks on
  // the modes request: never on the main thread.
  void connect();
  // Stops and schedules a connect after a random delay; nothing when the status is 2.
  void restart(const std::optional<std::string>& reason);
  // Sets the status to 2 only.
  void disconnect();
  // Closes the current connection unless the status is 2, then sets it to 2.
  void p_forceDisconnect();
  std::uint64_t getStatus() const;
  // Stores the status, posts event 28 and logs it (also when it does not change).
  void changeStatus(std::uint64_t status);

  // Told every status change after event 28, on the thread that changed it:
  // the status, and whether a stop is a failure or a close by the server
  // that a reconnection follows (not a sign-out or a stop asked for). For
  // what shows the stream's state to a user; one listener, empty: none.
  using StatusListener = std::function<void(std::uint64_t status, bool reconnecting)>;
  void setStatusListener(StatusListener listener);
  // Opens the connection for clientModeAddress.
  void performOperation();
  void onEventReceived(const platform::foundation::Notification& notification);
  // Decodes the messages and posts each as event 29.
  void didReceiveMessages(const platform::base::Array& messages);

  // KLPersistentConnectionProtocol
  void connectionStatus(KLPersistentConnection& connection, std::uint64_t status,
                        platform::base::ErrorPtr error) override;
  void didReceiveResponseData(KLPersistentConnection& connection, const platform::base::Any::Data& data) override;

  // "STARTING", "STARTED", "STOPPED" or "UNKNOWN".
  static std::string statusText(std::uint64_t status);
  // How many bytes of `text` hold whole UTF-8 characters: all but the first
  // bytes of a character cut at its end.
  static std::size_t wholeUtf8Prefix(std::string_view text);

  std::uint64_t status() const { return getStatus(); }
  KLOAuthTokenPtr accessToken() const;
  std::optional<std::string> clientModeAddress() const;
  KLPersistentConnectionPtr persistentConnection() const;

  // The source of the reconnection delay's random number (secure random by
  // default); tests fix it.
  void setRandomSource(RandomSource source);
  // The delay in whole seconds for a random number and the configured maximum.
  static std::int64_t reconnectDelay(std::uint32_t random, std::int64_t maxDelay);

 private:
  KLMessagingClient();
  // Listens for the sign-in, sign-out, start and stop events.
  void listenForEvents();

  // Whether `connection` is the current one and was not asked to close.
  bool isCurrentLocked(const KLPersistentConnection& connection) const;
  // The status change without the event, for changes made under the lock.
  void setStatusLocked(std::uint64_t status);
  void announceStatus(std::uint64_t status, bool reconnecting = false);
  // connect, unless a stop came after the reconnection was scheduled.
  void connectIf(std::optional<std::uint64_t> expectedGeneration);
  // restart, only while the attempt (generation) or the connection that
  // asks for it is still the current one.
  void restartIf(std::optional<std::uint64_t> expectedGeneration, KLPersistentConnection* connection,
                 const std::optional<std::string>& reason);
  void handlePayload(const std::string& text);
  void p_queueBanner(std::optional<std::string> content);

  mutable std::recursive_mutex mutex_;
  std::uint64_t status_ = KLMessagingClientStatusStopped;
  KLOAuthTokenPtr accessToken_;
  std::optional<std::string> clientModeAddress_;
  KLPersistentConnectionPtr persistentConnection_;
  // Bumped by every stop: a connect or a reconnection scheduled before it
  // finds a different number and gives up.
  std::uint64_t generation_ = 0;
  // Body text of the current connection not yet framed into JSON texts.
  std::shared_ptr<KLPushStreamFramer> framer_;
  // The bytes of a character the last block of the stream began and the
  // next one ends: a log line holds whole characters only.
  std::string logTail_;
  // What the stream's data may write to the log; kept across reconnections,
  // so a peer that floods and drops the stream gets no fresh share by it.
  KLLogBudget logBudget_{"Push stream", kLoggedBytesPerMinute, 60};
  // Banners not yet handed to the main queue: one hand-over carries them all,
  // and no more wait than a person can read (the newest kept).
  std::deque<std::optional<std::string>> bannersDue_;
  RandomSource random_;
  StatusListener statusListener_;
  // Whether it hears the events; off only after a reset between tests.
  std::atomic<bool> listening_{false};
  // The client as the connections' delegate (never owned: the client lives for ever).
  std::shared_ptr<KLPersistentConnectionProtocol> self_;
};

}  // namespace lumidor
