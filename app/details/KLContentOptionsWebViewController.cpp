/*
 * Shows one web page under a close button and closes on the button or on a call from the page's
 * script. The address has to be set before viewDidLoad, which builds the views and starts the one
 * request. The web view then reports back through the delegate methods, which switch the shared
 * loader on and off, and a finished page receives the script callback. Both ways of closing meet
 * in closeOptionsView.
 */
#include "details/KLContentOptionsWebViewController.h"

#include "core/KLLogger.h"
#include "core/Util.h"
#include "pavkit/Pavkit.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "core/KLImageHelper.h"

namespace lumidor {

namespace ui = platform::ui;
namespace net = platform::net;

KLContentOptionsWebViewController::KLContentOptionsWebViewController() { setWithBackgroundImage(false); }

void KLContentOptionsWebViewController::registerScreen() {
  KLBaseViewController::registerScreen<KLContentOptionsWebViewController>({"KLContentOptionsWebViewController"});
}

// Text that does not parse leaves contentUrl_ empty. The screen then still opens, but viewDidLoad
// requests nothing.
void KLContentOptionsWebViewController::contentUrl(const std::string& url) {
  contentUrl_ = net::URL::parse(url);
  if (!contentUrl_) KLLog(2, "Not a web address: %@", url);
}

void KLContentOptionsWebViewController::viewDidLoad() {
  KLBaseViewController::viewDidLoad();
  webView_ = std::make_shared<ui::WebView>(view()->bounds());
  webView_->setBackgroundColor(ui::Color::blackColor());
  webView_->setOpaque(false);
  webView_->setAccessibilityLabel("content option web view");
  // The cast goes sideways, from the responder base to the delegate base, which a static cast
  // cannot do.
  webView_->setDelegate(std::dynamic_pointer_cast<ui::WebViewDelegate>(shared_from_this()));
  view()->addSubview(webView_);

  closeButton_ = std::make_shared<ui::Button>(ui::ButtonType::custom, ui::Rect{0, 0, 44, 44});
  closeButton_->setTitle(std::string(), ui::ControlStateNormal);
  closeButton_->setImage(KLImageHelper::getImageForKey("closePopupIcon"), ui::ControlStateNormal);
  closeButton_->imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
  closeButton_->setContentEdgeInsets({10, 10, 10, 10});
  closeButton_->setAccessibilityLabel("close");
  // The button belongs to this screen and keeps the handler, so a strong pointer in it would form
  // a cycle and the screen would never be freed.
  std::weak_ptr<ui::Responder> weak = shared_from_this();
  closeButton_->addTarget(
      this,
      [weak](ui::Control& sender, const ui::Event*) {
        auto self = std::static_pointer_cast<KLContentOptionsWebViewController>(weak.lock());
        if (self) self->closeOptionsView(std::static_pointer_cast<ui::Button>(sender.shared_from_this()));
      },
      ui::ControlEventTouchUpInside);
  // Added after the web view so that the button lies on top of the page and can be tapped.
  view()->addSubview(closeButton_);

  if (contentUrl_) {
    webView_->loadRequest(net::URLRequest(*contentUrl_, net::URLRequest::CachePolicy::useProtocolCachePolicy,
                                          kLoadTimeout));
  }
}

void KLContentOptionsWebViewController::viewDidLayoutSubviews() {
  KLBaseViewController::viewDidLayoutSubviews();
  const ui::Rect bounds = view()->bounds();
  webView_->setFrame(bounds);
  // The close button in the top trailing corner.
  const double side = 44, margin = 8;
  // With a width of 375 the button starts at 375 - 44 - 8 = 323; right to left it starts at 8.
  const double x = pavkit::Pavkit::isRTL() ? margin : bounds.width() - side - margin;
  closeButton_->setFrame({x, margin, side, side});
}

void KLContentOptionsWebViewController::webViewDidStartLoad(ui::WebView&) { Util::showLoader(); }

void KLContentOptionsWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
  Util::hideLoader();
  auto context = webView.scriptContext();
  if (!context) return;
  std::weak_ptr<ui::Responder> weak = shared_from_this();
  // The page may call it from its script thread: closing is only queued.
  context->setCallback("closeRegistration", [weak](const std::vector<platform::base::Any>&) {
    // The weak pointer is locked again on the main queue, since the screen may be gone by the time
    // the queued block runs.
    platform::dispatch::main()->async([weak] {
      if (auto self = std::static_pointer_cast<KLContentOptionsWebViewController>(weak.lock())) {
        self->closeOptionsView(nullptr);
      }
    });
  });
}

void KLContentOptionsWebViewController::didFailLoadWithError(ui::WebView&, const platform::base::ErrorPtr& error) {
  Util::hideLoader();
  KLLog(3, "Failed to load web content. Error: %@", error ? error->localizedDescription() : std::string());
}

void KLContentOptionsWebViewController::closeOptionsView(const std::shared_ptr<ui::Button>&) {
  // The delegate is dropped below, so no later finish or failure would reach this screen to hide
  // the loader.
  Util::hideLoader();
  if (webView_) {
    // Dropped before stopLoading, so that stopping cannot call back into a screen that is closing.
    webView_->setDelegate(nullptr);
    webView_->stopLoading();
  }
  // A delegate that answers the dismissal takes the screen down; without one the screen dismisses
  // itself.
  if (auto dismisser = delegateAnswering(KLBaseViewControllerDelegate::Operation::dismissViewController)) {
    dismisser->dismissViewController(self());
  } else {
    dismissViewControllerAnimated(true);
  }
}

}  // namespace lumidor
