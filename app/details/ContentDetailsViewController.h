#pragma once
#include <memory>
#include <optional>
#include <string>

#include "details/ContentPresentingProtocol.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class ScrollView;
class TextView;
}  // namespace platform::ui

namespace lumidor {

// A compact details screen that writes its presenter's title, subtitle and
// description into its labels when its view loads. Its outlets are set by
// whoever lays it out; it has no actions of its own. Nothing in the app
// opens it yet.
class ContentDetailsViewController : public platform::ui::ViewController {
 public:
  explicit ContentDetailsViewController(std::optional<std::string> nibName = std::nullopt)
      : ViewController(std::move(nibName)) {}

  std::weak_ptr<platform::ui::ImageView> imageView;
  std::weak_ptr<platform::ui::ImageView> imageThumbView;
  std::weak_ptr<platform::ui::Label> titleLabel;
  std::weak_ptr<platform::ui::Label> subtitleLabel;
  std::weak_ptr<platform::ui::TextView> descriptionTextView;
  std::weak_ptr<platform::ui::ScrollView> relatedItems;
  std::weak_ptr<platform::ui::Button> closeButton;
  std::weak_ptr<platform::ui::Button> shareButton;
  std::weak_ptr<platform::ui::Button> nextItem;
  std::weak_ptr<platform::ui::Button> previousItem;
  std::shared_ptr<ContentPresentingProtocol> contentPresenter;

  // Fills the three texts from the presenter, once; without one, says so.
  void viewDidLoad() override;
};

}  // namespace lumidor
