#include "platform/ui/WebView.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"

namespace platform::ui {

namespace {
std::map<std::string, WebLoadScript>& scripts() {
  static auto* registry = new std::map<std::string, WebLoadScript>();
  return *registry;
}
}  // namespace

bool WebScriptContext::call(const std::string& name, const std::vector<base::Any>& arguments) {
  auto it = callbacks_.find(name);
  if (it == callbacks_.end() || !it->second) return false;
  Callback callback = it->second;
  callback(arguments);
  return true;
}

WebView::~WebView() = default;

void WebView::scriptURL(const std::string& url, WebLoadScript script) { scripts()[url] = std::move(script); }

void WebView::resetScripts() { scripts().clear(); }

void WebView::loadRequest(const net::URLRequest& request) { start(request, WebViewNavigationType::other); }

void WebView::loadHTMLString(const std::string&, const std::optional<std::string>& baseURL) {
  auto url = net::URL::parse(baseURL.value_or("about:blank"));
  start(net::URLRequest(url ? *url : net::URL()), WebViewNavigationType::other);
}

void WebView::reload() {
  if (request_) start(net::URLRequest(*request_), WebViewNavigationType::reload);
}

void WebView::start(const net::URLRequest& request, WebViewNavigationType type) {
  auto d = delegate();
  if (d && !d->shouldStartLoadWithRequest(*this, request, type)) return;
  // A new load cancels the one in progress, which reports the cancellation.
  if (loading_) stopLoading();
  request_ = std::make_shared<net::URLRequest>(request);
  currentURL_ = request.url().absoluteString();
  loaded_.push_back(currentURL_);
  loading_ = true;
  long generation = ++generation_;
  WebLoadScript script;
  if (auto it = scripts().find(currentURL_); it != scripts().end()) script = it->second;
  double timeout = request.timeoutInterval();
  std::weak_ptr<View> weak = weak_from_this();
  net::URL url = request.url();
  dispatch::main()->async([weak, generation, script, timeout, url] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (!self || self->generation_ != generation || !self->loading_) return;
    if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
    bool timesOut = timeout > 0 && script.delay >= timeout;
    double delay = timesOut ? timeout : script.delay;
    dispatch::after(delay, dispatch::main(), [weak, generation, script, timesOut, url] {
      auto view = std::static_pointer_cast<WebView>(weak.lock());
      if (!view) return;
      if (timesOut) {
        view->finishLoad(generation, false, net::makeURLError(net::kURLErrorTimedOut, url), std::nullopt);
        return;
      }
      base::ErrorPtr error = script.error;
      if (!script.succeeds && !error) error = net::makeURLError(net::kURLErrorCannotConnectToHost, url);
      view->finishLoad(generation, script.succeeds, error, script.title);
    });
  });
}

void WebView::finishLoad(long generation, bool succeeds, base::ErrorPtr error, std::optional<std::string> title) {
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  auto d = delegate();
  if (succeeds) {
    title_ = std::move(title);
    context_ = std::make_shared<WebScriptContext>();
    if (d) d->webViewDidFinishLoad(*this);
  } else if (d) {
    d->didFailLoadWithError(*this, error);
  }
}

void WebView::stopLoading() {
  if (!loading_) return;
  loading_ = false;
  ++generation_;
  if (auto d = delegate()) {
    d->didFailLoadWithError(*this, net::makeURLError(net::kURLErrorCancelled, request_ ? request_->url() : net::URL()));
  }
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  context_->evaluateScript(script);
  return "";
}

void WebView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (!currentURL_.empty()) fields.push_back("url=" + currentURL_);
  if (loading_) fields.push_back("loading");
}

}  // namespace platform::ui
