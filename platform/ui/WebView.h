#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "platform/ui/View.h"
#include "platform/ui/WebPage.h"

namespace platform::net {
class URLRequest;
class URLSessionDataTask;
}

namespace platform::ui {

class Button;
class Label;
class WebView;

enum class WebViewNavigationType { linkClicked, formSubmitted, backForward, reload, formResubmitted, other };

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  virtual bool shouldStartLoadWithRequest(WebView& webView, const net::URLRequest& request,
                                          WebViewNavigationType navigationType) {
    return true;
  }
  virtual void webViewDidStartLoad(WebView& webView) {}
  virtual void webViewDidFinishLoad(WebView& webView) {}
  virtual void didFailLoadWithError(WebView& webView, const base::ErrorPtr& error) {}
};

// The page's script context: named callbacks the app defines (as it sets a
// function on the page's script context) and a test calls, as the page's
// script would. A new context comes with each page that finishes loading.
class WebScriptContext {
 public:
  using Callback = std::function<void(const std::vector<base::Any>& arguments)>;

  void setCallback(const std::string& name, Callback callback) { callbacks_[name] = std::move(callback); }
  bool hasCallback(const std::string& name) const { return callbacks_.count(name) > 0; }
  // The page calls a function: false when none of that name is defined.
  bool call(const std::string& name, const std::vector<base::Any>& arguments = {});
  // Scripts the app asked the page to run, in order.
  void evaluateScript(const std::string& script) { evaluated_.push_back(script); }
  const std::vector<std::string>& evaluatedScripts() const { return evaluated_; }

 private:
  std::map<std::string, Callback> callbacks_;
  std::vector<std::string> evaluated_;
};

// How a page load ends, scripted per URL by tests: finish, or fail with an
// error, after a delay of Clock time.
struct WebLoadScript {
  bool succeeds = true;
  base::ErrorPtr error;  // for a failure; a generic one when null
  double delay = 0;
  std::optional<std::string> title;
};

// The web view stand-in: loads a request through the delegate's
// shouldStart / didStart / didFinish or didFail. An http or https address
// is fetched through the shared URL session with the request's time-out
// (a transport failure or the time-out fails the load; any answer of the
// server, an error page included, finishes it, as the platform's view shows
// it); tests may script a URL instead (the outcome after a delay of Clock
// time; a delay past the time-out fails with the time-out error at the
// time-out). Other addresses finish with a blank page. stopLoading ends a
// load in progress with the cancelled error (-999), as the platform's
// classic web view reports it. didStart runs on the next main-loop turn.
//
// What it shows of a finished page (WebPage): the title, the text, and a
// button for each link or button; pressing one calls the page function it
// names on the script context, or loads the link (linkClicked). Main
// thread only; the fetch answers on the main queue.
class WebView : public View {
 public:
  using View::View;
  ~WebView() override;

  static void scriptURL(const std::string& url, WebLoadScript script);
  static void resetScripts();

  void loadRequest(const net::URLRequest& request);
  void loadHTMLString(const std::string& html, const std::optional<std::string>& baseURL);
  void reload();
  void stopLoading();
  bool isLoading() const { return loading_; }
  // The URL of the last request asked (started or not); empty before.
  const std::string& currentURL() const { return currentURL_; }
  const std::optional<std::string>& pageTitle() const { return title_; }
  // The page shown (empty before one finished, and for a scripted load).
  const WebPage& page() const { return page_; }
  // The request of the last load started; null before.
  const net::URLRequest* request() const { return request_.get(); }
  // Presses the page's control at `index` (a tap on its button does the same).
  void pressControl(std::size_t index);
  // Every URL asked to load, in order.
  const std::vector<std::string>& loadedURLs() const { return loaded_; }

  std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<WebViewDelegate>& delegate) { delegate_ = delegate; }

  // The current page's script context (made with the view, renewed when a page finishes).
  std::shared_ptr<WebScriptContext> scriptContext() const { return context_; }
  // Recorded on the context; answers "" (nothing runs here).
  std::string stringByEvaluatingJavaScriptFromString(const std::string& script);

  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

  void layoutSubviews() override;

 protected:
  void outlineFields(std::vector<std::string>& fields) const override;

 private:
  void start(const net::URLRequest& request, WebViewNavigationType type);
  void fetch(long generation, const net::URLRequest& request);
  void finishLoad(long generation, bool succeeds, base::ErrorPtr error, std::optional<std::string> title);
  void showPage(WebPage page);

  std::weak_ptr<WebViewDelegate> delegate_;
  std::shared_ptr<WebScriptContext> context_ = std::make_shared<WebScriptContext>();
  std::shared_ptr<net::URLRequest> request_;
  std::string currentURL_;
  std::optional<std::string> title_;
  std::vector<std::string> loaded_;
  bool loading_ = false;
  long generation_ = 0;
  bool scalesPageToFit_ = false;
  WebPage page_;
  std::optional<std::string> pendingHTML_;
  std::shared_ptr<net::URLSessionDataTask> task_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<Label> textLabel_;
  std::vector<std::shared_ptr<Button>> controlButtons_;
};

}  // namespace platform::ui
