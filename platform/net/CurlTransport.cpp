#include "platform/net/CurlTransport.h"

#include <curl/curl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchInternal.h"
#include "platform/dispatch/PromptWakeUps.h"
#include "platform/net/HTTPHeadReader.h"
#include "platform/net/URLError.h"

namespace platform::net::detail {
namespace {

using SteadyClock = std::chrono::steady_clock;

// What waits for the end of the current pass over the loads (see
// CurlTransport::runAfterPass); null on a thread that drives no pass.
thread_local std::vector<std::function<void()>>* t_afterPass = nullptr;

// One pass over the loads, by the network thread or by a thread sending the
// request it started, with the transport's curl lock. The work held for its end
// runs once the pass let go of every load, in the order it was held.
class Pass {
 public:
  Pass() { t_afterPass = &after_; }
  ~Pass() {
    t_afterPass = nullptr;
    for (auto& work : after_) work();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

 private:
  std::vector<std::function<void()>> after_;
};

// The body bytes every load under way has taken together (under the
// transport's curl lock), and the most they came to (read by tests on any thread).
std::int64_t heldTogether = 0;
std::atomic<std::int64_t> heldPeak{0};

// One load. Touched only under the transport's curl lock once handed over.
struct Transfer {
  std::uint64_t id = 0;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::shared_ptr<TransportSink> sink;
  URL url;
  Data body;
  double idleTimeout = 0;
  // The body limit (0 or less: none), the body bytes taken so far, and
  // whether the load was stopped for passing the limit.
  std::int64_t maxBody = 0;
  std::int64_t bodyBytes = 0;
  bool tooLarge = false;
  bool paused = false;  // by its sink, until resume()
  bool followsRedirects = false;
  bool headOnly = false;
  SteadyClock::time_point lastActivity = SteadyClock::now();
  curl_off_t lastDown = 0, lastUp = 0;
  // The head being read; reset at each status line (interim answers, redirects).
  HTTPHeadReader head;
  bool headDelivered = false;
  char errorText[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    heldTogether -= bodyBytes;
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
  }

  void deliverHead() {
    if (headDelivered || head.statusCode() == 0) return;
    headDelivered = true;
    // After redirects the answer names the URL it really came from.
    URL responseURL = url;
    long redirects = 0;
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK && redirects > 0 &&
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
      if (auto parsed = URL::parse(effective)) responseURL = *parsed;
    }
    sink->transportDidReceiveResponse(std::make_shared<HTTPURLResponse>(responseURL, head.statusCode(), head.httpVersion(),
                                                                       head.headerFields()));
  }

  // Whether the head just read announces a body beyond the limit. Heads
  // whose body curl never hands on (interim answers, redirects it follows,
  // answers to HEAD) do not count.
  bool announcesTooLargeBody() const {
    const int status = head.statusCode();
    const HTTPHeaderFields& headers = head.headerFields();
    if (maxBody <= 0 || headOnly || status < 200 || status == 204 || status == 304) return false;
    const bool followed = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (followsRedirects && followed && headers.contains("Location")) return false;
    // A chunked body's Content-Length means nothing; its bytes are counted as they come.
    if (headers.contains("Transfer-Encoding")) return false;
    const auto length = HTTPHeadReader::contentLength(headers);
    return length && *length > static_cast<std::uint64_t>(maxBody);
  }
};

long errorCodeFor(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return kURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return kURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return kURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return kURLErrorTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED: return kURLErrorSecureConnectionFailed;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING: return kURLErrorNetworkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS: return kURLErrorHTTPTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return kURLErrorBadServerResponse;
    default: return kURLErrorUnknown;
  }
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->lastActivity = SteadyClock::now();
  switch (t->head.read(std::string_view(data, n))) {
    case HTTPHeadReader::Line::status:
    case HTTPHeadReader::Line::field:
      return n;
    case HTTPHeadReader::Line::end:
      // The end of a head: an announced body beyond the limit is refused
      // before any of it is read. Answering less than `n` aborts the load.
      if (t->announcesTooLargeBody()) {
        t->tooLarge = true;
        t->deliverHead();
        return 0;
      }
      return n;
  }
  return n;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  t->lastActivity = SteadyClock::now();
  t->deliverHead();
  if (n == 0) return 0;
  // Past the limit nothing more is taken: answering 0 aborts the load and
  // curl drops the connection, so a body that never ends cannot grow memory.
  if (t->maxBody > 0 && static_cast<std::int64_t>(n) > t->maxBody - t->bodyBytes) {
    t->tooLarge = true;
    return 0;
  }
  // Loads started at once (the pages of a list) could each grow to their
  // own limit: together they take no more than kMaxBodyBytesTogether, and
  // the load whose bytes would pass it is refused as too large.
  if (static_cast<std::int64_t>(n) > CurlTransport::kMaxBodyBytesTogether - heldTogether) {
    t->tooLarge = true;
    t->maxBody = std::min(t->maxBody > 0 ? t->maxBody : CurlTransport::kMaxBodyBytesTogether,
                          CurlTransport::kMaxBodyBytesTogether);
    return 0;
  }
  // A sink that holds too much waits for its reader: curl keeps the bytes
  // and hands them again once the load goes on.
  if (!t->sink->transportDidReceiveData(data, n)) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t->bodyBytes += static_cast<std::int64_t>(n);
  heldTogether += static_cast<std::int64_t>(n);
  if (heldTogether > heldPeak.load(std::memory_order_relaxed)) heldPeak.store(heldTogether, std::memory_order_relaxed);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    t->lastActivity = SteadyClock::now();
  }
  return 0;
}

bool validFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (c <= 32 || c >= 127 || c == ':') return false;
  return true;
}

}  // namespace

ErrorPtr bodyTooLargeError(const URL& url, std::int64_t limit) {
  return makeURLError(kURLErrorDataLengthExceedsMaximum, url,
                      "the response body exceeds the limit of " + std::to_string(limit) + " bytes");
}

struct CurlTransport::State {
  std::mutex mutex;  // the three lists and nextId
  std::vector<std::unique_ptr<Transfer>> toStart;
  std::vector<std::uint64_t> toCancel;
  std::vector<std::uint64_t> toResume;
  std::uint64_t nextId = 1;
  // Held by whichever thread drives curl: the network thread in a pass, or
  // a thread sending the request it just started (send()). Guards the multi
  // handle, every Transfer, `running`, heldTogether and the fields below.
  std::mutex curlMutex;
  CURLM* multi = nullptr;
  // The network thread waits here for the sockets curl names and for
  // wakeFd. Curl is driven by socket (curl_multi_socket_action), so a thread
  // that starts a load can send its request while the network thread
  // sleeps, and the epoll set it changes wakes that thread once the answer
  // comes, not before.
  int epollFd = -1;
  // Wakes the network thread for new starts, cancels and resumes. A signal
  // is sent only when the lists were empty: one already sent and not yet
  // taken covers what joins them meanwhile.
  int wakeFd = -1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> running;
  // When curl wants CURL_SOCKET_TIMEOUT driven (none: never).
  std::optional<SteadyClock::time_point> curlTimer;
  // The latest the network thread, asleep, looks at its loads again;
  // time_point::min() while it is awake.
  SteadyClock::time_point networkWakesBy = SteadyClock::time_point::min();

  // Two threads take turns as the network thread. One whose pass handed
  // a serial queue its turn (a delegate's answer) gives the role to the
  // other, waiting, and runs that turn itself: the answer reaches the
  // delegate without the wake-up of a worker, and the other thread's
  // wake-up happens while the delegate works. Only one thread runs the
  // loop at a time; the one without the role waits in waitForRole.
  std::mutex roleMutex;
  std::condition_variable roleCv;
  bool spareWaiting = false;  // the thread without the role waits for it
  bool roleOffered = false;

  void wake();
  // The network thread's loop; `spare`: wait for the role first.
  void run(bool spare);
  // Whether the waiting thread took the role (false: none waits).
  bool offerRole();
  void waitForRole();
  // One pass over the loads (curlMutex held): starts, cancels, resumes,
  // the sockets epoll found ready, curl's due timer, the finished and the
  // idle ones; sets how long the next wait may be and answers whether a
  // load timed out (then no wait: another pass at once).
  bool runPass(int& waitMs, const std::vector<epoll_event>& ready);
  // Takes the lists and hands their work to curl (curlMutex held).
  void takeLists();
  // Drives curl's timer while it is due, then hands the finished loads
  // their end (curlMutex held).
  void driveDue();
  void readFinished();
  void begin(std::unique_ptr<Transfer> t);
  void finish(Transfer* t, CURLcode code);
  void remove(std::uint64_t id);
  void unpause(std::uint64_t id);
  // Whether the network thread, asleep, would look too late at what is
  // running now (curl's timer, an idle bound).
  bool networkWakesTooLate(SteadyClock::time_point now) const;
  // Curl's word of the sockets to watch and of its timer (curlMutex held).
  static int onSocket(CURL* easy, curl_socket_t socket, int what, void* user, void* known);
  static int onTimer(CURLM* multi, long timeoutMs, void* user);
};

std::int64_t CurlTransport::takePeakBodyBytesTogether() { return heldPeak.exchange(0); }

bool CurlTransport::inPass() { return t_afterPass != nullptr; }

void CurlTransport::runAfterPass(std::function<void()> work) {
  if (t_afterPass)
    t_afterPass->push_back(std::move(work));
  else
    work();
}

CurlTransport& CurlTransport::shared() {
  // Never destroyed: the network thread may be mid-call when the process exits.
  static CurlTransport* transport = new CurlTransport();
  return *transport;
}

int CurlTransport::State::onSocket(CURL*, curl_socket_t socket, int what, void* user, void* known) {
  auto* state = static_cast<State*>(user);
  int epollFd = state->epollFd;
  if (what == CURL_POLL_REMOVE) {
    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, socket, nullptr);
    curl_multi_assign(state->multi, socket, nullptr);
    return 0;
  }
  epoll_event event{};
  event.events = ((what & CURL_POLL_IN) ? EPOLLIN : 0u) | ((what & CURL_POLL_OUT) ? EPOLLOUT : 0u);
  event.data.fd = socket;
  // A socket curl closed without a word and whose number came back, or one
  // it names again, is still or already in the set: the other call fits.
  const int first = known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
  if (::epoll_ctl(epollFd, first, socket, &event) != 0)
    ::epoll_ctl(epollFd, first == EPOLL_CTL_ADD ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, socket, &event);
  if (!known) curl_multi_assign(state->multi, socket, state);
  return 0;
}

int CurlTransport::State::onTimer(CURLM*, long timeoutMs, void* user) {
  auto* state = static_cast<State*>(user);
  if (timeoutMs < 0)
    state->curlTimer.reset();
  else
    state->curlTimer = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  return 0;
}

CurlTransport::CurlTransport() : state_(new State) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  state_->multi = curl_multi_init();
  state_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state_->epollFd = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = state_->wakeFd;
  ::epoll_ctl(state_->epollFd, EPOLL_CTL_ADD, state_->wakeFd, &event);
  curl_multi_setopt(state_->multi, CURLMOPT_SOCKETFUNCTION, &State::onSocket);
  curl_multi_setopt(state_->multi, CURLMOPT_SOCKETDATA, state_);
  curl_multi_setopt(state_->multi, CURLMOPT_TIMERFUNCTION, &State::onTimer);
  curl_multi_setopt(state_->multi, CURLMOPT_TIMERDATA, state_);
  std::thread([s = state_] { s->run(false); }).detach();
  std::thread([s = state_] { s->run(true); }).detach();
}

std::uint64_t CurlTransport::start(const URLRequest& request, base::TimeInterval idleTimeout,
                                   base::TimeInterval deadline, std::int64_t maxBodySize,
                                   std::shared_ptr<TransportSink> sink, bool sendLater) {
  auto t = std::make_unique<Transfer>();
  t->sink = std::move(sink);
  t->url = request.url();
  t->idleTimeout = idleTimeout;
  t->maxBody = maxBodySize;
  CURL* e = t->easy = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, request.url().absoluteString().c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Four times curl's default: a large body then comes in a quarter of the
  // reads and calls, which the network thread otherwise spends between
  // bytes of every other load.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");  // never a proxy from the environment
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
  // The whole load, connection to last byte, waits for the reader too:
  // curl counts it from the handle's start and fails with a time-out.
  if (deadline > 0) {
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, std::ceil(deadline * 1000))));
  }

  const std::string& method = request.httpMethod();
  bool sendsBody = false;
  if (method == "GET" || method == "HEAD") {
    // Only reads follow redirects, as the app's requests expect.
    if (method == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    t->headOnly = method == "HEAD";
    t->followsRedirects = true;
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  } else {
    // A write never rides a kept-alive connection: when one closes before
    // any byte of the answer, curl sends the request again on a new one,
    // and the server may already have acted on the first copy (twice the
    // purchase, or a replayed nonce refused). Curl never sends again on a
    // fresh connection, so the caller hears the loss and decides.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    sendsBody = !request.httpBody().empty() || method == "POST" || method == "PUT" || method == "PATCH";
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (sendsBody) {
      t->body = request.httpBody();
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.empty() ? "" : reinterpret_cast<const char*>(t->body.data()));
    }
  }

  // The fields exactly as the request has them; curl adds Host and
  // Content-Length only, its own defaults (Accept, Expect, a form
  // Content-Type) are switched off unless the request sets them.
  const auto& fields = request.allHTTPHeaderFields();
  for (const auto& [name, value] : fields) {
    if (!validFieldName(name)) continue;
    std::string v = value;
    for (char& c : v)
      if (c == '\r' || c == '\n') c = ' ';
    std::string line = v.empty() ? name + ";" : name + ": " + v;
    t->headerList = curl_slist_append(t->headerList, line.c_str());
  }
  if (!fields.contains("Accept")) t->headerList = curl_slist_append(t->headerList, "Accept:");
  if (!fields.contains("Expect")) t->headerList = curl_slist_append(t->headerList, "Expect:");
  if (sendsBody && !fields.contains("Content-Type"))
    t->headerList = curl_slist_append(t->headerList, "Content-Type:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);

  std::uint64_t id;
  bool wake;
  {
    std::lock_guard lock(state_->mutex);
    wake = state_->toStart.empty() && state_->toCancel.empty() && state_->toResume.empty();
    id = t->id = state_->nextId++;
    state_->toStart.push_back(std::move(t));
  }
  // A caller that sends the request itself wakes the network thread only
  // if it cannot (send()).
  if (wake && !sendLater) state_->wake();
  return id;
}

void CurlTransport::send() {
  // The thread that drives curl already (a sink starting a load), and the
  // main thread, which must not wait for a connection or a handshake, leave
  // the request to the network thread; so does a thread that finds curl
  // busy, since the pass under way may have taken the lists already.
  if (inPass() || dispatch::isMainThread() || !state_->curlMutex.try_lock()) {
    state_->wake();
    return;
  }
  bool wake;
  {
    std::lock_guard curl(state_->curlMutex, std::adopt_lock);
    {
      Pass pass;
      state_->takeLists();
      state_->driveDue();
    }
    // Curl wants to be driven again at once (a step it left for later), or
    // a new load's time-out comes before the sleeping network thread looks.
    wake = state_->networkWakesTooLate(SteadyClock::now());
  }
  if (wake) state_->wake();
}

void CurlTransport::cancel(std::uint64_t id) {
  bool wake;
  {
    std::lock_guard lock(state_->mutex);
    wake = state_->toStart.empty() && state_->toCancel.empty() && state_->toResume.empty();
    state_->toCancel.push_back(id);
  }
  if (wake) state_->wake();
}

void CurlTransport::resume(std::uint64_t id) {
  bool wake;
  {
    std::lock_guard lock(state_->mutex);
    wake = state_->toStart.empty() && state_->toCancel.empty() && state_->toResume.empty();
    state_->toResume.push_back(id);
  }
  if (wake) state_->wake();
}

void CurlTransport::State::unpause(std::uint64_t id) {
  auto it = running.find(id);
  if (it == running.end() || !it->second->paused) return;
  Transfer* t = it->second.get();
  t->paused = false;
  // Waiting for the reader is no idleness of the server's.
  t->lastActivity = SteadyClock::now();
  // May hand the kept bytes on at once, and the sink may pause it again.
  curl_easy_pause(t->easy, CURLPAUSE_CONT);
}

void CurlTransport::State::wake() {
  const std::uint64_t one = 1;
  // Fails only when the counter is full, and then the thread is woken anyway.
  [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
}

void CurlTransport::State::begin(std::unique_ptr<Transfer> t) {
  t->lastActivity = SteadyClock::now();
  CURLMcode rc = curl_multi_add_handle(multi, t->easy);
  Transfer* raw = t.get();
  running.emplace(t->id, std::move(t));
  if (rc != CURLM_OK) finish(raw, CURLE_FAILED_INIT);
}

void CurlTransport::State::remove(std::uint64_t id) {
  auto it = running.find(id);
  if (it == running.end()) return;
  curl_multi_remove_handle(multi, it->second->easy);
  running.erase(it);
}

void CurlTransport::State::finish(Transfer* t, CURLcode code) {
  ErrorPtr error;
  if (code == CURLE_OK) {
    t->deliverHead();
    if (!t->headDelivered) error = makeURLError(kURLErrorBadServerResponse, t->url, "no answer head");
  } else if (t->tooLarge) {
    error = bodyTooLargeError(t->url, t->maxBody);
  } else {
    std::string detail = t->errorText[0] ? std::string(t->errorText) : std::string(curl_easy_strerror(code));
    error = makeURLError(errorCodeFor(code), t->url, detail);
  }
  auto sink = t->sink;
  remove(t->id);
  sink->transportDidFinish(std::move(error));
}

void CurlTransport::State::takeLists() {
  std::vector<std::unique_ptr<Transfer>> starting;
  std::vector<std::uint64_t> cancelling;
  std::vector<std::uint64_t> resuming;
  {
    std::lock_guard lock(mutex);
    starting.swap(toStart);
    cancelling.swap(toCancel);
    resuming.swap(toResume);
  }
  for (auto& t : starting) begin(std::move(t));
  for (auto id : cancelling) remove(id);
  for (auto id : resuming) unpause(id);
}

void CurlTransport::State::readFinished() {
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    CURLcode code = msg->data.result;
    if (t) finish(t, code);
  }
}

void CurlTransport::State::driveDue() {
  // A new load and a resumed one ask for the timer at once; a step curl
  // leaves for later (a redirect's next request) asks again. A few rounds,
  // then the rest waits for the next pass.
  int stillRunning = 0;
  for (int round = 0; round < 4 && curlTimer && *curlTimer <= SteadyClock::now(); ++round) {
    curlTimer.reset();
    curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &stillRunning);
    readFinished();
  }
  readFinished();
}

bool CurlTransport::State::networkWakesTooLate(SteadyClock::time_point now) const {
  if (curlTimer && *curlTimer <= now) return true;
  if (networkWakesBy == SteadyClock::time_point::min()) return false;  // awake: it looks anyway
  if (curlTimer && *curlTimer < networkWakesBy) return true;
  for (const auto& [id, t] : running) {
    if (t->idleTimeout <= 0 || t->paused) continue;
    auto limit = t->lastActivity + std::chrono::duration_cast<SteadyClock::duration>(
                                       std::chrono::duration<double>(t->idleTimeout));
    if (limit < networkWakesBy) return true;
  }
  return false;
}

bool CurlTransport::State::runPass(int& waitMs, const std::vector<epoll_event>& ready) {
  Pass pass;
  takeLists();
  int stillRunning = 0;
  for (const auto& event : ready) {
    if (event.data.fd == wakeFd) continue;
    int mask = 0;
    if (event.events & EPOLLIN) mask |= CURL_CSELECT_IN;
    if (event.events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
    if (event.events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_ERR;
    curl_multi_socket_action(multi, event.data.fd, mask, &stillRunning);
  }
  driveDue();

  // Idle time-outs, measured here so fractions of a second work.
  auto now = SteadyClock::now();
  waitMs = 1000;
  if (curlTimer) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*curlTimer - now).count();
    // Rounded up, so the wait does not end just before the timer is due.
    waitMs = static_cast<int>(std::clamp<std::int64_t>(left + 1, 0, waitMs));
    if (*curlTimer <= now) waitMs = 0;
  }
  std::vector<Transfer*> expired;
  for (auto& [id, t] : running) {
    if (t->idleTimeout <= 0 || t->paused) continue;
    auto limit = t->lastActivity + std::chrono::duration_cast<SteadyClock::duration>(
                                       std::chrono::duration<double>(t->idleTimeout));
    if (now >= limit) {
      expired.push_back(t.get());
    } else {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - now).count() + 1;
      if (left < waitMs) waitMs = static_cast<int>(left);
    }
  }
  for (Transfer* t : expired) finish(t, CURLE_OPERATION_TIMEDOUT);
  return !expired.empty();
}

bool CurlTransport::State::offerRole() {
  {
    std::lock_guard lock(roleMutex);
    if (!spareWaiting) return false;
    spareWaiting = false;
    roleOffered = true;
  }
  roleCv.notify_one();
  return true;
}

void CurlTransport::State::waitForRole() {
  std::unique_lock lock(roleMutex);
  spareWaiting = true;
  roleCv.wait(lock, [this] { return roleOffered; });
  roleOffered = false;
}

void CurlTransport::State::run(bool spare) {
  pthread_setname_np(pthread_self(), "network");
  dispatch::askForPromptWakeUps();
  if (spare) waitForRole();
  auto& pool = dispatch::detail::WorkerPool::shared();
  std::vector<epoll_event> ready;
  std::vector<dispatch::Block> kept;
  epoll_event events[64];
  for (;;) {
    int waitMs = 1000;
    {
      // The serial queues' turns this pass hands on stay with this thread.
      dispatch::detail::WorkerPool::KeepUrgent keep(kept);
      std::lock_guard curl(curlMutex);
      networkWakesBy = SteadyClock::time_point::min();
      const bool again = runPass(waitMs, ready);
      if (again) waitMs = 0;
      // Set under the lock: a thread that sends after this sees when the
      // network thread looks again, and wakes it if that is too late.
      networkWakesBy = SteadyClock::now() + std::chrono::milliseconds(waitMs);
    }
    ready.clear();
    if (!kept.empty()) {
      // One turn is run here; more go to the pool at once, so none waits
      // for another's delegate.
      std::vector<dispatch::Block> rest(std::make_move_iterator(kept.begin() + 1),
                                        std::make_move_iterator(kept.end()));
      kept.resize(1);
      pool.queueKept(rest);
      if (offerRole()) {
        pool.runKept(kept);
        waitForRole();
        continue;
      }
      pool.queueKept(kept);
    }
    const int count = ::epoll_wait(epollFd, events, 64, waitMs);
    for (int i = 0; i < count; ++i) {
      if (events[i].data.fd == wakeFd) {
        std::uint64_t taken;
        [[maybe_unused]] auto read = ::read(wakeFd, &taken, sizeof taken);
      } else {
        ready.push_back(events[i]);
      }
    }
  }
}

}  // namespace platform::net::detail
