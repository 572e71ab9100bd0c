#include "platform/net/URLSession.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/net/CollectedBody.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/WaiterQueue.h"
#include "platform/net/CurlTransport.h"
#include "platform/net/URLError.h"
#include "platform/net/WorkBudget.h"

namespace platform::net {
namespace {

using Block = std::function<void()>;
using Executor = std::function<void(Block)>;

// The largest announced body a delegate gets in one delivery, when its
// last byte came (an 850 KB channel list, a catalogue of products); a
// larger or unannounced one comes as it arrives.
constexpr std::int64_t kWholeDelivery = 4 * 1024 * 1024;

// The most a task keeps for its delegate while a delivery is on its way:
// past it the transport waits until the delegate has taken what came, so a
// delegate slower than the network never has a second copy of the body
// piling up beside its own.
constexpr std::size_t kMostUndelivered = 2 * 1024 * 1024;

// Runs blocks one after another, in the order posted, on any executor: a
// task's events stay in order even on a delegate queue that runs several
// blocks at once.
class OrderedExecutor : public std::enable_shared_from_this<OrderedExecutor> {
 public:
  explicit OrderedExecutor(Executor executor) : executor_(std::move(executor)) {}

  void post(Block block) {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      blocks_.push_back(std::move(block));
      if (!scheduled_ && holds_ == 0 && paused_ == 0) {
        if (t_wakeLater == this)
          t_wakeOwed = true;
        else
          schedule = scheduled_ = true;
      }
    }
    if (schedule) executor_([self = shared_from_this()] { self->drain(); });
  }

  // While a thread runs a protocol's start, what that thread posts wakes
  // the executor only once the start returns (see WakeAfterStart); what
  // other threads post (a cancel) goes out at once.
  class WakeAfterStart {
   public:
    explicit WakeAfterStart(std::shared_ptr<OrderedExecutor> events)
        : events_(std::move(events)), outer_(t_wakeLater), outerOwed_(t_wakeOwed) {
      t_wakeLater = events_.get();
      t_wakeOwed = false;
    }
    ~WakeAfterStart() {
      const bool owed = t_wakeOwed;
      t_wakeLater = outer_;
      t_wakeOwed = outerOwed_;
      if (owed) events_->wakeIfIdle();
    }
    WakeAfterStart(const WakeAfterStart&) = delete;
    WakeAfterStart& operator=(const WakeAfterStart&) = delete;

   private:
    std::shared_ptr<OrderedExecutor> events_;
    const OrderedExecutor* outer_;
    bool outerOwed_;
  };

  // While held, blocks posted keep their order but the executor is woken
  // only when the last hold ends (see HeldWakeUp).
  void hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
  }
  void release() {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      if (--holds_ == 0 && paused_ == 0 && !scheduled_ && !blocks_.empty()) schedule = scheduled_ = true;
    }
    if (schedule) executor_([self = shared_from_this()] { self->drain(); });
  }
  void wakeIfIdle() {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      if (holds_ == 0 && paused_ == 0 && !scheduled_ && !blocks_.empty()) schedule = scheduled_ = true;
    }
    if (schedule) executor_([self = shared_from_this()] { self->drain(); });
  }

  // While paused, no block runs: a drain under way stops before its next
  // one, and what is posted waits, in order, until the last resume.
  void pause() {
    std::lock_guard lock(mutex_);
    ++paused_;
  }
  void resume() {
    bool schedule = false;
    {
      std::lock_guard lock(mutex_);
      if (--paused_ == 0 && holds_ == 0 && !scheduled_ && !blocks_.empty()) schedule = scheduled_ = true;
    }
    if (schedule) executor_([self = shared_from_this()] { self->drain(); });
  }

 private:
  void drain() {
    for (;;) {
      Block block;
      {
        std::lock_guard lock(mutex_);
        if (blocks_.empty() || paused_ > 0) {
          scheduled_ = false;
          return;
        }
        block = std::move(blocks_.front());
        blocks_.pop_front();
      }
      block();
    }
  }

  Executor executor_;
  std::mutex mutex_;
  std::deque<Block> blocks_;
  bool scheduled_ = false;
  int holds_ = 0;
  int paused_ = 0;

  static inline thread_local const OrderedExecutor* t_wakeLater = nullptr;
  static inline thread_local bool t_wakeOwed = false;
};

// Holds a task's events from being run until it ends. Taken before the
// task's lock, it ends after the lock is let go: what was posted under the
// lock wakes the delegate queue only then, and the woken thread does not
// wait at once for the lock its poster still holds. Around a protocol's
// start on the resuming thread, everything the start posts (the answer,
// the finish, the stop) goes out with one wake-up.
class HeldWakeUp {
 public:
  explicit HeldWakeUp(std::shared_ptr<OrderedExecutor> events) : events_(std::move(events)) { events_->hold(); }
  ~HeldWakeUp() { events_->release(); }
  HeldWakeUp(const HeldWakeUp&) = delete;
  HeldWakeUp& operator=(const HeldWakeUp&) = delete;

 private:
  std::shared_ptr<OrderedExecutor> events_;
};

// While a protocol of a session that made its delegate queue itself starts:
// that session's executor. A session made then without a queue (the
// protocol's own session for the network) delivers on the same serial queue,
// so what it hears reaches the protocol's client, and the caller, without
// another thread switch.
thread_local const Executor* t_startingSessionExecutor = nullptr;

// While a task's delivery is with its delegate: that task's events. A
// protocol that hands the bytes on to its own client does so inside it, so
// the client's task knows which delivery to hold back (see onData).
thread_local const std::shared_ptr<OrderedExecutor>* t_deliveringEvents = nullptr;

class DeliveringScope {
 public:
  explicit DeliveringScope(const std::shared_ptr<OrderedExecutor>* events) : outer_(t_deliveringEvents) {
    t_deliveringEvents = events;
  }
  ~DeliveringScope() { t_deliveringEvents = outer_; }
  DeliveringScope(const DeliveringScope&) = delete;
  DeliveringScope& operator=(const DeliveringScope&) = delete;

 private:
  const std::shared_ptr<OrderedExecutor>* outer_;
};

class StartingScope {
 public:
  explicit StartingScope(const Executor* executor) : outer_(t_startingSessionExecutor) {
    t_startingSessionExecutor = executor;
  }
  ~StartingScope() { t_startingSessionExecutor = outer_; }
  StartingScope(const StartingScope&) = delete;
  StartingScope& operator=(const StartingScope&) = delete;

 private:
  const Executor* outer_;
};

}  // namespace

struct URLSession::State {
  std::mutex mutex;
  std::weak_ptr<URLSessionDelegate> delegate;
  Executor executor;
  bool shared = false;
  // The delegate queue is the session's own serial queue, which no caller
  // can block: a protocol then starts on the resuming thread (on the task's
  // events from the main thread) and stops on the task's events, beside its
  // callbacks, and its answer reaches the completion without a protocol queue.
  bool ownsQueue = false;
  bool invalidated = false;
  bool invalidationPosted = false;
  std::vector<URLSessionTaskPtr> running;
  std::atomic<std::uint64_t> nextTaskIdentifier{1};
  dispatch::QueuePtr protocolQueue;  // made when a protocol first loads, on a queue the caller named
};

struct URLSessionTask::Impl {
  mutable std::mutex mutex;
  std::shared_ptr<URLSession> session;
  std::uint64_t identifier = 0;
  URLRequest original, current;
  URLSession::DataTaskCompletion completion;
  bool delegateMode = false;
  std::shared_ptr<OrderedExecutor> events;

  State state = State::suspended;
  bool started = false;
  bool loaderDone = false;  // no more loader events are listened to
  bool reported = false;    // the completion has been posted
  HTTPURLResponsePtr response;
  bool headPosted = false;
  bool awaitingDisposition = false;
  // Data for the delegate that no delivery has taken yet: what came while
  // the delegate decided on the head, or since the last delivery was posted.
  // Chunks that come while a delivery waits for the queue join it, so a
  // large body wakes the delegate queue a few times, not once per chunk;
  // a body announced no larger than kWholeDelivery goes in one delivery,
  // when its last byte came (holdsDeliveryLocked).
  CollectedBody pendingData;
  bool deliveryPosted = false;  // a delivery is posted and has not yet taken pendingData
  bool transportPaused = false;  // until that delivery took pendingData
  // A protocol's load cannot leave bytes untaken: past kMostUndelivered the
  // events of the session delivering them to the protocol are paused
  // instead, until this task's delivery took pendingData.
  std::shared_ptr<OrderedExecutor> pausedUpstream;
  std::int64_t announcedLength = 0;  // the body the head announced, 0: unknown
  bool heldForPass = false;  // the events wait for the end of the network thread's pass
  bool finishHeld = false;
  ErrorPtr heldError;
  CollectedBody body;  // a completion's body
  ErrorPtr error;
  std::int64_t bytesReceived = 0;
  std::int64_t maxBodySize = 0;  // the session's limit, 0 or less: none
  // What the task's network bytes count against (WorkBudget); only a load
  // of the transport counts, never a protocol's answer.
  std::shared_ptr<WorkBudget> budget;
  bool fromNetwork = false;

  std::uint64_t transferId = 0;
  std::shared_ptr<URLProtocol> protocol;
  dispatch::QueuePtr protocolQueue;  // null: the protocol runs on `events`
  // The protocol's startLoading runs on the thread that resumed the task;
  // a stop asked for meanwhile is held here and posted once it returned.
  bool protocolStarting = false;
  std::shared_ptr<URLProtocol> stopAfterStart;
};

// Drives a task from its loader's events to its callbacks. Every change of a
// task's state happens under the task's lock; callbacks are posted, never
// called, while it is held.
struct TaskDriver {
  using Impl = URLSessionTask::Impl;

  static Impl& impl(const URLSessionTaskPtr& task) { return *task->impl_; }
  static URLSession::State& sessionState(URLSession& s) { return *s.state_; }

  static URLRequest prepared(const URLRequest& original, const URLSessionConfiguration& config) {
    URLRequest r = original;
    if (r.cachePolicy() == URLRequest::CachePolicy::useProtocolCachePolicy) r.setCachePolicy(config.requestCachePolicy);
    if (!r.hasExplicitTimeoutInterval()) r.setTimeoutInterval(config.timeoutIntervalForRequest);
    for (const auto& [name, value] : config.httpAdditionalHeaders)
      if (!r.valueForHTTPHeaderField(name)) r.setValue(value, name);
    return r;
  }

  static std::shared_ptr<URLProtocolClass> protocolClassFor(const URLRequest& r, const URLSessionConfiguration& config) {
    for (const auto& c : config.protocolClasses)
      if (c && c->canInitWithRequest(r)) return c;
    if (!config.consultsRegisteredProtocolClasses) return nullptr;
    for (const auto& c : URLProtocol::registeredClasses()) {
      bool listed = false;
      for (const auto& own : config.protocolClasses) listed = listed || own == c;
      if (!listed && c->canInitWithRequest(r)) return c;
    }
    return nullptr;
  }

  static void start(const URLSessionTaskPtr& task);
  static void onResponse(const URLSessionTaskPtr& task, HTTPURLResponsePtr response);
  // False: the transport's bytes were not taken (see kMostUndelivered).
  static bool onData(const URLSessionTaskPtr& task, const char* bytes, std::size_t size);
  static void onFinish(const URLSessionTaskPtr& task, ErrorPtr error, bool fromTransport);
  static void finishLocked(const URLSessionTaskPtr& task, Impl& d, ErrorPtr error);
  static void onDisposition(const URLSessionTaskPtr& task, URLSessionResponseDisposition disposition);
  static void cancel(const URLSessionTaskPtr& task, ErrorPtr error = nullptr);

  static void stopLoaderLocked(Impl& d);
  static void postHeadLocked(const URLSessionTaskPtr& task, Impl& d);
  static void postDeliveryLocked(const URLSessionTaskPtr& task, Impl& d);
  static bool holdsDeliveryLocked(const Impl& d);
  static void resumeUpstreamLocked(Impl& d);
  static void reportLocked(const URLSessionTaskPtr& task, Impl& d, ErrorPtr error);
  static void taskDidComplete(const std::shared_ptr<URLSession>& session, const URLSessionTaskPtr& task);
  static void postInvalidation(const std::shared_ptr<URLSession>& session);
};

namespace {

class TaskTransportSink : public detail::TransportSink {
 public:
  explicit TaskTransportSink(std::weak_ptr<URLSessionTask> task) : task_(std::move(task)) {}
  void transportDidReceiveResponse(HTTPURLResponsePtr response) override {
    if (auto t = task_.lock()) TaskDriver::onResponse(t, std::move(response));
  }
  bool transportDidReceiveData(const char* bytes, std::size_t size) override {
    if (auto t = task_.lock()) return TaskDriver::onData(t, bytes, size);
    return true;
  }
  void transportDidFinish(ErrorPtr error) override {
    if (auto t = task_.lock()) TaskDriver::onFinish(t, std::move(error), true);
  }

 private:
  std::weak_ptr<URLSessionTask> task_;
};

class TaskProtocolClient : public URLProtocolClient {
 public:
  explicit TaskProtocolClient(std::weak_ptr<URLSessionTask> task) : task_(std::move(task)) {}
  void didReceiveResponse(HTTPURLResponsePtr response, URLCacheStoragePolicy) override {
    if (auto t = task_.lock()) TaskDriver::onResponse(t, std::move(response));
  }
  void didLoadData(const Data& data) override {
    if (auto t = task_.lock()) TaskDriver::onData(t, reinterpret_cast<const char*>(data.data()), data.size());
  }
  void didFinishLoading() override {
    if (auto t = task_.lock()) TaskDriver::onFinish(t, nullptr, false);
  }
  void didFailWithError(ErrorPtr error) override {
    if (auto t = task_.lock()) {
      if (!error) error = makeURLError(kURLErrorUnknown, t->originalRequest().url());
      TaskDriver::onFinish(t, std::move(error), false);
    }
  }

 private:
  std::weak_ptr<URLSessionTask> task_;
};

bool isHTTPScheme(const std::string& scheme) {
  if (scheme.size() != 4 && scheme.size() != 5) return false;
  std::string s;
  for (char c : scheme) s += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s == "http" || s == "https";
}

}  // namespace

void TaskDriver::start(const URLSessionTaskPtr& task) {
  Impl& d = impl(task);
  std::shared_ptr<URLSession> session;
  {
    std::lock_guard lock(d.mutex);
    if (d.started) return;
    d.started = true;
    d.state = URLSessionTask::State::running;
    session = d.session;
  }
  auto& ss = sessionState(*session);
  bool invalid;
  {
    std::lock_guard lock(ss.mutex);
    invalid = ss.invalidated;
    if (!invalid) ss.running.push_back(task);
  }
  if (invalid) {
    HeldWakeUp held(d.events);
    std::lock_guard lock(d.mutex);
    d.loaderDone = true;
    reportLocked(task, d, makeURLError(kURLErrorCancelled, d.original.url()));
    return;
  }
  if (ErrorPtr refused = d.budget->admit(task)) {
    HeldWakeUp held(d.events);
    std::lock_guard lock(d.mutex);
    d.loaderDone = true;
    reportLocked(task, d, std::move(refused));
    return;
  }

  const auto& config = session->configuration();
  URLRequest request = prepared(d.original, config);
  if (auto protocolClass = protocolClassFor(request, config)) {
    // Everything a start on this thread posts (the answer, the finish, the
    // stop) goes out with one wake-up of the delegate queue.
    OrderedExecutor::WakeAfterStart wakeAfterStart(d.events);
    request = protocolClass->canonicalRequestForRequest(request);
    auto protocol = protocolClass->makeProtocol(request, nullptr, std::make_shared<TaskProtocolClient>(task));
    dispatch::QueuePtr queue;
    if (!ss.ownsQueue) {
      std::lock_guard lock(ss.mutex);
      if (!ss.protocolQueue) ss.protocolQueue = dispatch::makeSerial("net.urlsession.protocol");
      queue = ss.protocolQueue;
    }
    {
      std::lock_guard lock(d.mutex);
      d.current = request;
      if (d.loaderDone || !protocol) {
        if (!d.loaderDone) {
          d.loaderDone = true;
          reportLocked(task, d, makeURLError(kURLErrorUnknown, request.url(), "the protocol made no instance"));
        }
        return;
      }
      d.protocol = protocol;
      d.protocolQueue = queue;
      // Posted under the lock, so a cancel's stopLoading can only come after it.
      if (queue) {
        queue->async([protocol] { protocol->startLoading(); });
        return;
      }
      // The main thread only hands the start on: a protocol may read its
      // store there. So does a thread that starts an operation for the one
      // that added it, and goes back to its own work.
      if (dispatch::isMainThread() || dispatch::isStartingWhereAdded()) {
        d.events->post([protocol, session] {
          StartingScope scope(&sessionState(*session).executor);
          protocol->startLoading();
        });
        return;
      }
      // Elsewhere it starts here and now: the resuming thread waits or works
      // anyway, and a switch to the delegate queue costs more than the start.
      d.protocolStarting = true;
    }
    {
      StartingScope scope(&ss.executor);
      protocol->startLoading();
    }
    std::lock_guard lock(d.mutex);
    d.protocolStarting = false;
    if (auto stopping = std::move(d.stopAfterStart)) d.events->post([stopping] { stopping->stopLoading(); });
    return;
  }

  ErrorPtr failure;
  if (!isHTTPScheme(request.url().scheme()) || request.url().host().empty())
    failure = makeURLError(kURLErrorUnsupportedURL, request.url());
  else if (request.cachePolicy() == URLRequest::CachePolicy::returnCacheDataDontLoad)
    failure = makeURLError(kURLErrorResourceUnavailable, request.url());
  {
    HeldWakeUp held(d.events);
    std::lock_guard lock(d.mutex);
    d.current = request;
    if (d.loaderDone) return;
    if (failure) {
      d.loaderDone = true;
      reportLocked(task, d, failure);
      return;
    }
    d.fromNetwork = true;
    // The request's time-out bounds idleness and the whole load alike: the
    // seconds a request may take, so a server that drips its answer a byte
    // at a time cannot hold its caller (and a screen's loader) for minutes.
    d.transferId =
        detail::CurlTransport::shared().start(request, request.timeoutInterval(), request.timeoutInterval(),
                                              d.maxBodySize, std::make_shared<TaskTransportSink>(task), true);
  }
  // Sent from here, once the task's lock is let go (the load's first events
  // may come at once): waking the network thread to send it would cost a
  // wake-up more than the answer does.
  detail::CurlTransport::shared().send();
}

void TaskDriver::onResponse(const URLSessionTaskPtr& task, HTTPURLResponsePtr response) {
  Impl& d = impl(task);
  std::lock_guard lock(d.mutex);
  if (d.loaderDone || !response) return;
  if (d.delegateMode)
    d.announcedLength = static_cast<std::int64_t>(announcedBodyRoom(*response, d.maxBodySize));
  else if (d.body.empty()) {
    d.body.reserve(announcedBodyRoom(*response, d.maxBodySize));
  }
  // The last head wins; once delivered to a delegate it only replaces what
  // response() answers.
  d.response = std::move(response);
}

bool TaskDriver::onData(const URLSessionTaskPtr& task, const char* bytes, std::size_t size) {
  Impl& d = impl(task);
  HeldWakeUp held(d.events);
  std::lock_guard lock(d.mutex);
  if (d.loaderDone || size == 0) return true;
  // The delivery on its way resumes the transport once it took the rest;
  // while the delegate decides on the head, its decision does. A head that
  // waits (for a busy delegate queue, or a delegate that decides later)
  // never lets the whole body pile up behind it.
  if (d.delegateMode && d.fromNetwork && (d.deliveryPosted || d.awaitingDisposition) &&
      d.pendingData.size() >= kMostUndelivered) {
    d.transportPaused = true;
    return false;
  }
  // The transport stops its own loads at the limit; a protocol's load is
  // held to the same one here.
  if (d.maxBodySize > 0 && static_cast<std::int64_t>(size) > d.maxBodySize - d.bytesReceived) {
    finishLocked(task, d, detail::bodyTooLargeError(d.current.url(), d.maxBodySize));
    return true;
  }
  if (d.fromNetwork) {
    if (ErrorPtr spent = d.budget->take(static_cast<std::int64_t>(size))) {
      finishLocked(task, d, std::move(spent));
      return true;
    }
  }
  const std::int64_t before = d.bytesReceived;
  d.bytesReceived += static_cast<std::int64_t>(size);
  // As bytes, so the copy is one move of memory rather than a conversion of
  // each character.
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes);
  if (!d.delegateMode) {
    d.body.append(first, size);
    return true;
  }
  // The last byte of an announced body came from the network thread: the
  // load's end follows in the same pass. Held until that pass ends, the
  // head, body and end reach the delegate queue with one wake-up, rather
  // than the head's and the end's each waking it.
  if (d.fromNetwork && !d.heldForPass && d.announcedLength > 0 && d.bytesReceived >= d.announcedLength &&
      detail::CurlTransport::inPass()) {
    d.heldForPass = true;
    d.events->hold();
    detail::CurlTransport::runAfterPass([events = d.events] { events->release(); });
  }
  if (!d.headPosted && d.response) postHeadLocked(task, d);
  // Room for the whole announced body in the first block: the chunks then
  // join without the buffer growing, and a delegate that keeps the block
  // appends later ones without growing it either.
  if (before == 0 && d.announcedLength > 0) {
    d.pendingData.reserve(static_cast<std::size_t>(d.announcedLength));
  }
  d.pendingData.append(first, size);
  if (!d.awaitingDisposition && !d.deliveryPosted && !holdsDeliveryLocked(d)) postDeliveryLocked(task, d);
  if (!d.fromNetwork && (d.deliveryPosted || d.awaitingDisposition) && !d.pausedUpstream && t_deliveringEvents &&
      d.pendingData.size() >= kMostUndelivered) {
    d.pausedUpstream = *t_deliveringEvents;
    d.pausedUpstream->pause();
  }
  return true;
}

void TaskDriver::resumeUpstreamLocked(Impl& d) {
  if (auto upstream = std::move(d.pausedUpstream)) upstream->resume();
}

bool TaskDriver::holdsDeliveryLocked(const Impl& d) {
  // Each delivery wakes the delegate queue, and on a machine whose cores
  // are all busy each wake waits for a processor: a body that is to come
  // whole and is not large goes to the delegate in one piece, with its end.
  return d.announcedLength > 0 && d.announcedLength <= kWholeDelivery && d.bytesReceived < d.announcedLength;
}

void TaskDriver::onFinish(const URLSessionTaskPtr& task, ErrorPtr error, bool fromTransport) {
  Impl& d = impl(task);
  HeldWakeUp held(d.events);
  std::lock_guard lock(d.mutex);
  if (fromTransport) d.transferId = 0;  // the transport forgot it already
  if (d.loaderDone) return;
  finishLocked(task, d, std::move(error));
}

void TaskDriver::finishLocked(const URLSessionTaskPtr& task, Impl& d, ErrorPtr error) {
  d.loaderDone = true;
  resumeUpstreamLocked(d);  // its end (and its stop) reach the protocol
  if (d.delegateMode && !error && !d.headPosted && d.response) postHeadLocked(task, d);
  if (d.awaitingDisposition) {
    d.finishHeld = true;
    d.heldError = std::move(error);
  } else {
    // What a held delivery kept goes before the end, as it would have come.
    if (d.delegateMode && !d.pendingData.empty() && !d.deliveryPosted) postDeliveryLocked(task, d);
    reportLocked(task, d, std::move(error));
  }
  // After the report: a protocol that runs on the task's events is stopped
  // once the caller has its answer, not before.
  stopLoaderLocked(d);
}

void TaskDriver::onDisposition(const URLSessionTaskPtr& task, URLSessionResponseDisposition disposition) {
  if (disposition == URLSessionResponseDisposition::cancel) {
    cancel(task);
    return;
  }
  Impl& d = impl(task);
  HeldWakeUp held(d.events);
  std::lock_guard lock(d.mutex);
  if (!d.awaitingDisposition || d.reported) return;
  d.awaitingDisposition = false;
  if (!d.pendingData.empty() && !d.deliveryPosted && (d.finishHeld || !holdsDeliveryLocked(d)))
    postDeliveryLocked(task, d);
  if (!d.deliveryPosted) {
    // No delivery is on its way to do it (the body is held whole).
    resumeUpstreamLocked(d);
    if (std::exchange(d.transportPaused, false) && d.transferId && !d.loaderDone)
      detail::CurlTransport::shared().resume(d.transferId);
  }
  if (d.finishHeld) reportLocked(task, d, std::move(d.heldError));
}

void TaskDriver::cancel(const URLSessionTaskPtr& task, ErrorPtr error) {
  Impl& d = impl(task);
  HeldWakeUp held(d.events);
  std::lock_guard lock(d.mutex);
  if (d.reported) return;
  d.started = true;
  d.state = URLSessionTask::State::canceling;
  if (!d.loaderDone) stopLoaderLocked(d);
  d.loaderDone = true;
  d.awaitingDisposition = false;
  // Nothing more reaches the delegate: a delivery already posted finds no data.
  d.pendingData.drop();
  resumeUpstreamLocked(d);
  reportLocked(task, d, error ? std::move(error) : makeURLError(kURLErrorCancelled, d.original.url()));
}

void TaskDriver::stopLoaderLocked(Impl& d) {
  if (d.transferId) {
    detail::CurlTransport::shared().cancel(d.transferId);
    d.transferId = 0;
  }
  if (d.protocol) {
    if (d.protocolStarting) {
      d.stopAfterStart = std::move(d.protocol);
    } else {
      auto stop = [protocol = std::move(d.protocol)] { protocol->stopLoading(); };
      if (d.protocolQueue)
        d.protocolQueue->async(std::move(stop));
      else
        d.events->post(std::move(stop));
    }
    d.protocol.reset();
  }
}

void TaskDriver::postHeadLocked(const URLSessionTaskPtr& task, Impl& d) {
  d.headPosted = true;
  d.awaitingDisposition = true;
  d.events->post([task, response = d.response] {
    std::weak_ptr<URLSessionTask> weak = task;
    auto once = std::make_shared<std::atomic<bool>>(false);
    auto handler = [weak, once](URLSessionResponseDisposition disposition) {
      if (once->exchange(true)) return;
      if (auto t = weak.lock()) onDisposition(t, disposition);
    };
    auto& session = *impl(task).session;
    if (auto delegate = session.delegate())
      delegate->didReceiveResponse(session, static_cast<URLSessionDataTask&>(*task), response, handler);
    else
      handler(URLSessionResponseDisposition::allow);
  });
}

void TaskDriver::postDeliveryLocked(const URLSessionTaskPtr& task, Impl& d) {
  d.deliveryPosted = true;
  d.events->post([task] {
    Impl& t = impl(task);
    Data data;
    {
      // What came until now goes in this delivery; what comes later posts another.
      std::lock_guard lock(t.mutex);
      data = t.pendingData.take();
      t.deliveryPosted = false;
      if (std::exchange(t.transportPaused, false) && t.transferId && !t.loaderDone)
        detail::CurlTransport::shared().resume(t.transferId);
      resumeUpstreamLocked(t);
    }
    if (data.empty()) return;
    auto& session = *t.session;
    if (auto delegate = session.delegate()) {
      DeliveringScope delivering(&t.events);
      delegate->didReceiveDataToKeep(session, static_cast<URLSessionDataTask&>(*task), std::move(data));
    }
  });
}

void TaskDriver::reportLocked(const URLSessionTaskPtr& task, Impl& d, ErrorPtr error) {
  d.reported = true;
  d.error = error;
  std::optional<Data> data;
  // A failed load's body goes at once, its room with it.
  if (!error)
    data = d.body.take();
  else
    d.body.drop();
  d.events->post([task, data = std::move(data), response = d.response, error,
                  completion = std::move(d.completion)]() mutable {
    Impl& t = impl(task);
    {
      std::lock_guard lock(t.mutex);
      t.state = URLSessionTask::State::completed;
    }
    auto session = t.session;
    if (completion) {
      completion(std::move(data), response, error);
      completion = nullptr;  // let go of what it holds before the session hears of the end
    } else if (auto delegate = session->delegate()) {
      delegate->didCompleteWithError(*session, *task, error);
    }
    taskDidComplete(session, task);
  });
  d.completion = nullptr;
}

void TaskDriver::taskDidComplete(const std::shared_ptr<URLSession>& session, const URLSessionTaskPtr& task) {
  auto& ss = sessionState(*session);
  bool post = false;
  {
    std::lock_guard lock(ss.mutex);
    std::erase(ss.running, task);
    if (ss.invalidated && ss.running.empty() && !ss.invalidationPosted) post = ss.invalidationPosted = true;
  }
  if (post) postInvalidation(session);
}

void TaskDriver::postInvalidation(const std::shared_ptr<URLSession>& session) {
  auto& ss = sessionState(*session);
  {
    // A session without a delegate has no one to tell: nothing is posted.
    std::lock_guard lock(ss.mutex);
    if (ss.delegate.expired()) {
      ss.delegate.reset();
      return;
    }
  }
  ss.executor([session] {
    // Let go first: from this call on the session answers no delegate.
    std::shared_ptr<URLSessionDelegate> delegate;
    {
      auto& state = sessionState(*session);
      std::lock_guard lock(state.mutex);
      delegate = state.delegate.lock();
      state.delegate.reset();
    }
    if (delegate) delegate->didBecomeInvalidWithError(*session, nullptr);
  });
}

std::size_t announcedBodyRoom(const HTTPURLResponse& response, std::int64_t limit) {
  const std::int64_t cap = limit > 0 ? limit : URLSessionConfiguration::kDefaultMaximumResponseBodySize;
  const std::int64_t announced = response.expectedContentLength();
  return announced > 0 && announced <= cap ? static_cast<std::size_t>(announced) : 0;
}

// --- URLSessionConfiguration

URLSessionConfiguration URLSessionConfiguration::defaultSessionConfiguration() { return {}; }
URLSessionConfiguration URLSessionConfiguration::ephemeralSessionConfiguration() { return {}; }

// --- URLSessionTask

URLSessionTask::URLSessionTask() : impl_(std::make_unique<Impl>()) {}
URLSessionTask::~URLSessionTask() = default;

std::uint64_t URLSessionTask::taskIdentifier() const { return impl_->identifier; }

URLRequest URLSessionTask::originalRequest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->original;
}

URLRequest URLSessionTask::currentRequest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->current;
}

HTTPURLResponsePtr URLSessionTask::response() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->response;
}

ErrorPtr URLSessionTask::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}

URLSessionTask::State URLSessionTask::state() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->state;
}

std::int64_t URLSessionTask::countOfBytesReceived() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->bytesReceived;
}

void URLSessionTask::resume() { TaskDriver::start(shared_from_this()); }
void URLSessionTask::cancel() { TaskDriver::cancel(shared_from_this()); }

void URLSessionTask::cancelWithError(ErrorPtr error) { TaskDriver::cancel(shared_from_this(), std::move(error)); }

// --- URLSession

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate,
                       Executor executor, bool shared, bool ownsQueue)
    : configuration_(std::move(configuration)), state_(std::make_unique<State>()) {
  state_->delegate = delegate;
  state_->executor = std::move(executor);
  state_->shared = shared;
  state_->ownsQueue = ownsQueue;
}

URLSession::~URLSession() = default;

std::shared_ptr<URLSession> URLSession::sharedSession() {
  static auto* session = new std::shared_ptr<URLSession>([] {
    auto queue = dispatch::makeSerial("net.urlsession.shared.delegate");
    return std::shared_ptr<URLSession>(new URLSession(URLSessionConfiguration::defaultSessionConfiguration(), nullptr,
                                                      [queue](Block b) { queue->async(std::move(b)); }, true,
                                                      true));
  }());
  return *session;
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<URLSessionDelegate> delegate,
                                             dispatch::QueuePtr delegateQueue) {
  const bool ownsQueue = !delegateQueue;
  if (!delegateQueue && t_startingSessionExecutor) {
    return std::shared_ptr<URLSession>(
        new URLSession(std::move(configuration), std::move(delegate), *t_startingSessionExecutor, false, true));
  }
  if (!delegateQueue) delegateQueue = dispatch::makeSerial("net.urlsession.delegate");
  return std::shared_ptr<URLSession>(new URLSession(std::move(configuration), std::move(delegate),
                                                    [delegateQueue](Block b) { delegateQueue->async(std::move(b)); },
                                                    false, ownsQueue));
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration,
                                             std::shared_ptr<URLSessionDelegate> delegate,
                                             dispatch::OperationQueue* delegateQueue) {
  if (!delegateQueue) return make(std::move(configuration), std::move(delegate), dispatch::QueuePtr());
  return std::shared_ptr<URLSession>(new URLSession(
      std::move(configuration), std::move(delegate),
      [delegateQueue](Block b) { delegateQueue->addOperationWithBlock(std::move(b)); }, false, false));
}

std::shared_ptr<URLSession> URLSession::makeForWaiter(URLSessionConfiguration configuration,
                                                      std::shared_ptr<dispatch::WaiterQueue> waiter) {
  // The waiting thread runs nothing but the blocks posted to it, as a
  // session's own queue does: no caller can block it on something else.
  return std::shared_ptr<URLSession>(new URLSession(
      std::move(configuration), nullptr, [waiter](Block b) { waiter->async(std::move(b)); }, false, true));
}

std::shared_ptr<URLSessionDelegate> URLSession::delegate() const {
  std::lock_guard lock(state_->mutex);
  return state_->delegate.lock();
}

URLSessionDataTaskPtr URLSession::dataTaskWithRequest(URLRequest request, DataTaskCompletion completion) {
  auto task = std::make_shared<URLSessionDataTask>();
  auto& d = *task->impl_;
  d.session = shared_from_this();
  d.identifier = state_->nextTaskIdentifier++;
  d.original = request;
  d.current = std::move(request);
  d.delegateMode = !completion;
  d.completion = std::move(completion);
  d.maxBodySize = configuration_.maximumResponseBodySize;
  d.body.setLimit(d.maxBodySize);
  d.pendingData.setLimit(d.maxBodySize);
  d.budget = WorkBudget::currentOrRoot();
  d.events = std::make_shared<OrderedExecutor>(state_->executor);
  return task;
}

URLSessionDataTaskPtr URLSession::dataTaskWithURL(URL url, DataTaskCompletion completion) {
  return dataTaskWithRequest(URLRequest(std::move(url)), std::move(completion));
}

void URLSession::finishTasksAndInvalidate() {
  bool post = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->shared || state_->invalidated) return;
    state_->invalidated = true;
    if (state_->running.empty()) post = state_->invalidationPosted = true;
  }
  if (post) TaskDriver::postInvalidation(shared_from_this());
}

void URLSession::invalidateAndCancel() {
  std::vector<URLSessionTaskPtr> running;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->shared || state_->invalidated) return;
    running = state_->running;
  }
  finishTasksAndInvalidate();
  for (auto& task : running) task->cancel();
}

}  // namespace platform::net
