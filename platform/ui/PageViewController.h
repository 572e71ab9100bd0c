#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui {

class PageViewController;

enum class PageViewControllerTransitionStyle : long { pageCurl = 0, scroll = 1 };
enum class PageViewControllerNavigationOrientation : long { horizontal = 0, vertical = 1 };
enum class PageViewControllerNavigationDirection : long { forward = 0, reverse = 1 };

class PageViewControllerDataSource {
 public:
  virtual ~PageViewControllerDataSource() = default;
  // The page before (after) a page; null at the end.
  virtual std::shared_ptr<ViewController> viewControllerBeforeViewController(
      PageViewController& pageViewController, const std::shared_ptr<ViewController>& viewController) {
    return nullptr;
  }
  virtual std::shared_ptr<ViewController> viewControllerAfterViewController(
      PageViewController& pageViewController, const std::shared_ptr<ViewController>& viewController) {
    return nullptr;
  }
  // The page indicator's count and index (nullopt: no indicator).
  virtual std::optional<long> presentationCountForPageViewController(PageViewController& pageViewController) {
    return std::nullopt;
  }
  virtual std::optional<long> presentationIndexForPageViewController(PageViewController& pageViewController) {
    return std::nullopt;
  }
};

class PageViewControllerDelegate {
 public:
  virtual ~PageViewControllerDelegate() = default;
  virtual void willTransitionToViewControllers(PageViewController& pageViewController,
                                               const std::vector<std::shared_ptr<ViewController>>& pending) {}
  virtual void didFinishAnimating(PageViewController& pageViewController, bool finished,
                                  const std::vector<std::shared_ptr<ViewController>>& previousViewControllers,
                                  bool transitionCompleted) {}
};

// Pages shown one at a time (the shown page is the controller's child).
// Pages change in code (setViewControllers: no delegate calls, as on the
// platform) or by a user's swipe, which tests play with turnPage: the data
// source gives the next page, the delegate hears willTransition and
// didFinishAnimating, and the pages get their appearance calls (a cancelled
// swipe: the coming page appears and disappears, the shown one disappears
// and appears again). Main thread only.
class PageViewController : public ViewController {
 public:
  // initWithTransitionStyle:navigationOrientation:options:.
  explicit PageViewController(
      PageViewControllerTransitionStyle transitionStyle = PageViewControllerTransitionStyle::pageCurl,
      PageViewControllerNavigationOrientation navigationOrientation =
          PageViewControllerNavigationOrientation::horizontal,
      double interPageSpacing = 0);

  PageViewControllerTransitionStyle transitionStyle() const { return transitionStyle_; }
  PageViewControllerNavigationOrientation navigationOrientation() const { return orientation_; }
  double interPageSpacing() const { return interPageSpacing_; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return pages_; }
  // The first controller becomes the shown page; the completion gets true.
  void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                          PageViewControllerNavigationDirection direction, bool animated,
                          std::function<void(bool finished)> completion = nullptr);

  std::shared_ptr<PageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<PageViewControllerDataSource>& dataSource) { dataSource_ = dataSource; }
  std::shared_ptr<PageViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<PageViewControllerDelegate>& delegate) { delegate_ = delegate; }

  // A user's swipe to the next (forward) or previous page, completed or
  // given up half way. False when there is no shown page or no page there.
  bool turnPage(PageViewControllerNavigationDirection direction, bool completes = true);

  void loadView() override;
  void viewDidLayoutSubviews() override;

 private:
  void show(const std::shared_ptr<ViewController>& page, bool animated, std::function<void()> done);
  void placePage(const std::shared_ptr<ViewController>& page);

  PageViewControllerTransitionStyle transitionStyle_;
  PageViewControllerNavigationOrientation orientation_;
  double interPageSpacing_;
  std::vector<std::shared_ptr<ViewController>> pages_;
  std::weak_ptr<PageViewControllerDataSource> dataSource_;
  std::weak_ptr<PageViewControllerDelegate> delegate_;
};

}  // namespace platform::ui
