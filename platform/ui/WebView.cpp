/*
 * Runs page loads in steps on the main queue and shows a finished page as two labels and a column
 * of buttons. start records the request, takes a new generation number and queues the work; the
 * later steps carry that number and give up when a newer load or a stop has changed it. Scripted,
 * blank and fetched loads all end in finishLoad, which updates page, title and script context
 * before it tells the delegate. stopLoading ends a load by itself and makes the queued steps
 * stale. Pressing a button calls into the current script context or begins another load.
 */
#include "platform/ui/WebView.h"

#include <algorithm>

#include "platform/dispatch/Dispatch.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URLError.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace platform::ui {

namespace {
// Allocated on first use and not freed, so the order of static destruction at exit cannot leave a
// caller with a dead map.
std::map<std::string, WebLoadScript>& scripts() {
  static auto* registry = new std::map<std::string, WebLoadScript>();
  return *registry;
}
}  // namespace

bool WebScriptContext::call(const std::string& name, const std::vector<base::Any>& arguments) {
  auto it = callbacks_.find(name);
  if (it == callbacks_.end() || !it->second) return false;
  // Runs a copy, because the callback may redefine its own name through setCallback, which would
  // destroy the function while it runs. An empty callback is treated as undefined, although
  // hasCallback answers true for it.
  Callback callback = it->second;
  callback(arguments);
  return true;
}

WebView::~WebView() {
  if (task_) task_->cancel();
}

void WebView::scriptURL(const std::string& url, WebLoadScript script) { scripts()[url] = std::move(script); }

void WebView::resetScripts() { scripts().clear(); }

void WebView::loadRequest(const net::URLRequest& request) { start(request, WebViewNavigationType::other); }

void WebView::loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL) {
  auto url = net::URL::parse(baseURL.value_or("about:blank"));
  // start clears pendingHTML_, so the string has to be stored after this call. The step that reads
  // it runs from the main queue later, when it is in place.
  start(net::URLRequest(url ? *url : net::URL()), WebViewNavigationType::other);
  // The page is the string: it shows once the load finishes.
  pendingHTML_ = html;
}

void WebView::reload() {
  // Passes a copy, since start replaces request_ and goes on reading its argument afterwards.
  if (request_) start(net::URLRequest(*request_), WebViewNavigationType::reload);
}

void WebView::start(const net::URLRequest& request, WebViewNavigationType type) {
  auto d = delegate();
  // Asked before anything changes: when the delegate refuses, a load in progress carries on and
  // request_ and currentURL_ keep their values.
  if (d && !d->shouldStartLoadWithRequest(*this, request, type)) return;
  // A new load cancels the one in progress, which reports the cancellation.
  if (loading_) stopLoading();
  request_ = std::make_shared<net::URLRequest>(request);
  currentURL_ = request.url().absoluteString();
  loaded_.push_back(currentURL_);
  loading_ = true;
  long generation = ++generation_;
  pendingHTML_.reset();
  WebLoadScript script;
  const auto scripted = scripts().find(currentURL_);
  if (scripted != scripts().end()) script = scripted->second;
  const std::string scheme = request.url().scheme();
  // A script registered for exactly this URL string takes the place of the network. An address
  // that is neither scripted nor http(s) goes on with the default WebLoadScript: success, no
  // delay, no title.
  const bool fetched = scripted == scripts().end() && (scheme == "http" || scheme == "https");
  double timeout = request.timeoutInterval();
  // The queued steps hold the view weakly, so a pending load does not keep it alive.
  std::weak_ptr<View> weak = weak_from_this();
  net::URL url = request.url();
  dispatch::main()->async([weak, generation, script, timeout, url, fetched] {
    auto self = std::static_pointer_cast<WebView>(weak.lock());
    if (!self || self->generation_ != generation || !self->loading_) return;
    if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
    if (fetched) {
      // Checked a second time because webViewDidStartLoad may have stopped this load or begun
      // another.
      if (self->generation_ == generation && self->loading_ && self->request_) self->fetch(generation, *self->request_);
      return;
    }
    // A delay equal to the time-out already counts as timed out. With a time-out of 60, a delay of
    // 90 fails after 60, while a delay of 5 ends after 5 as scripted. A time-out of zero or less
    // sets no limit.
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
      // A scripted or blank page has no content but its title.
      if (script.succeeds && generation == view->generation_) view->page_ = WebPage{script.title, "", {}};
      // page_ was set just above because finishLoad shows whatever it holds; for loadHTMLString
      // the parsed string replaces it there.
      view->finishLoad(generation, script.succeeds, error, script.title);
    });
  });
}

void WebView::fetch(long generation, const net::URLRequest& request) {
  std::weak_ptr<View> weak = weak_from_this();
  const net::URL url = request.url();
  task_ = net::URLSession::sharedSession()->dataTaskWithRequest(
      request, [weak, generation, url](std::optional<net::Data> data, net::HTTPURLResponsePtr response,
                                       base::ErrorPtr error) {
        // The session answers on its own queue; the view lives on the main one.
        std::string body = data ? std::string(data->begin(), data->end()) : std::string();
        // Locking the weak pointer in this block, not on the session's queue, means that if it
        // turns out to hold the last reference, the view is destroyed on the main queue.
        dispatch::main()->async([weak, generation, url, body = std::move(body), response, error] {
          auto self = std::static_pointer_cast<WebView>(weak.lock());
          if (!self || generation != self->generation_ || !self->loading_) return;
          // The task has answered, so it is dropped and a later stop or the destructor has nothing
          // to cancel.
          self->task_.reset();
          if (error || !response) {
            self->finishLoad(generation, false, error ? error : net::makeURLError(net::kURLErrorBadServerResponse, url),
                             std::nullopt);
            return;
          }
          WebPage page = WebPage::parse(body);
          // Copied out before the page is moved into page_.
          const auto title = page.title;
          self->page_ = std::move(page);
          self->finishLoad(generation, true, nullptr, title);
        });
      });
  task_->resume();
}

void WebView::finishLoad(long generation, bool succeeds, base::ErrorPtr error, std::optional<std::string> title) {
  // The one gate for late results: a load that was stopped, replaced or already finished changes
  // nothing and reports nothing.
  if (generation != generation_ || !loading_) return;
  // Cleared before the delegate is told, so a new load started from its callback does not first
  // cancel this one.
  loading_ = false;
  auto d = delegate();
  if (succeeds) {
    if (pendingHTML_) {
      page_ = WebPage::parse(*pendingHTML_);
      title = page_.title;
      pendingHTML_.reset();
    }
    showPage(page_);
    title_ = std::move(title);
    // Renewed before webViewDidFinishLoad, so callbacks the app sets in that method land on the
    // new page's context. Those set earlier stay behind on the old one. A failed load leaves page,
    // title and context as they were.
    context_ = std::make_shared<WebScriptContext>();
    if (d) d->webViewDidFinishLoad(*this);
  } else if (d) {
    d->didFailLoadWithError(*this, error);
  }
}

void WebView::stopLoading() {
  if (!loading_) return;
  loading_ = false;
  // Makes the steps already queued for this load stale, even if another load begins at once.
  ++generation_;
  if (task_) {
    task_->cancel();
    task_.reset();
  }
  if (auto d = delegate()) {
    d->didFailLoadWithError(*this, net::makeURLError(net::kURLErrorCancelled, request_ ? request_->url() : net::URL()));
  }
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
  context_->evaluateScript(script);
  return "";
}

void WebView::showPage(WebPage page) {
  // The labels are made with the first page and reused; the buttons are rebuilt for each page.
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>(Rect(0, 0, 0, 0));
    titleLabel_->setFont(Font::systemFontOfSize(22));
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setTextColor(Color::whiteColor());
    addSubview(titleLabel_);
    textLabel_ = std::make_shared<Label>(Rect(0, 0, 0, 0));
    textLabel_->setFont(Font::systemFontOfSize(16));
    textLabel_->setNumberOfLines(0);
    textLabel_->setTextColor(Color::whiteColor());
    addSubview(textLabel_);
  }
  titleLabel_->setText(page.title);
  textLabel_->setText(page.text);
  for (const auto& button : controlButtons_) button->removeFromSuperview();
  controlButtons_.clear();
  // The view owns the buttons and they own their actions, so a strong pointer in the action would
  // form a cycle. The action keeps just an index into page_.controls, which stays right because a
  // new page brings new buttons.
  std::weak_ptr<View> weak = weak_from_this();
  for (std::size_t i = 0; i < page.controls.size(); ++i) {
    auto button = std::make_shared<Button>(ButtonType::custom, Rect(0, 0, 0, 0));
    button->setTitle(page.controls[i].label, ControlStateNormal);
    button->setAccessibilityLabel(page.controls[i].label);
    button->setBackgroundColor(Color::colorWithWhite(0.25, 1));
    button->setContentEdgeInsets({0, 12, 0, 12});
    button->addTarget(
        this,
        [weak, i](Control&, const Event*) {
          if (auto self = std::static_pointer_cast<WebView>(weak.lock())) self->pressControl(i);
        },
        ControlEventTouchUpInside);
    addSubview(button);
    controlButtons_.push_back(button);
  }
  setNeedsLayout();
}

void WebView::pressControl(std::size_t index) {
  if (index >= page_.controls.size()) return;
  // Copied so that it does not depend on page_ while the callback or the delegate runs.
  const WebPageControl control = page_.controls[index];
  if (control.function) {
    context_->call(*control.function);
  } else if (control.href && request_) {
    auto url = net::URL::parse(*control.href, request_->url());
    if (!url) return;
    // Carries over the cache policy and time-out of the current request, and nothing else from it.
    start(net::URLRequest(*url, request_->cachePolicy(), request_->timeoutInterval()), WebViewNavigationType::linkClicked);
  }
}

void WebView::layoutSubviews() {
  View::layoutSubviews();
  if (!titleLabel_) return;
  // A column of the page's parts, 20 points in from the sides.
  const double margin = 20, width = std::max(0.0, bounds().width() - 2 * margin);
  // y is the top of the next part. With bounds 320 wide the column is 280 wide; a title 30 high at
  // y = 20 puts the text at 20 + 30 + 16 = 66. An empty label gets no height and no gap.
  double y = margin;
  for (const auto& label : {titleLabel_, textLabel_}) {
    const Size size = label->sizeThatFits({width, 10000});
    label->setFrame(Rect(margin, y, width, label->text().value_or("").empty() ? 0 : size.height));
    if (!label->text().value_or("").empty()) y += size.height + 16;
  }
  for (const auto& button : controlButtons_) {
    const Size size = button->sizeThatFits({width, 44});
    button->setFrame(Rect(margin, y, std::min(width, size.width), 44));
    y += 44 + 12;
  }
}

void WebView::outlineFields(std::vector<std::string>& fields) const {
  View::outlineFields(fields);
  if (!currentURL_.empty()) fields.push_back("url=" + currentURL_);
  if (loading_) fields.push_back("loading");
}

}  // namespace platform::ui
