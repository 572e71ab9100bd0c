/*
 * Declares a table row for one variant and the screen that lists such rows and passes a chosen one
 * on for playback. The screen is its own table data source and delegate, and it owns its views but
 * neither the provider nor the action delegate. Whoever opens it must keep those two alive while
 * it is in use, and the accessors return null once they are gone.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "shell/KLBaseViewController.h"
#include "shell/KLRoutedScreens.h"
#include "model/KOLMediaVariantsProviderProtocol.h"

namespace platform::ui {
class Button;
class ImageView;
class Label;
class TableView;
class View;
}  // namespace platform::ui

namespace lumidor {

class KLProductProtocol;

// One row of the chooser: the variant's first audio language, its quality
// icon and, for 3D, the 3D icon beside it.
class KLContentVariantTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "contentVariantCellIdentifier";
  KLContentVariantTableViewCell();
  void awakeFromNib();
  // Can be called again on a reused cell, since it replaces both the text and the icons. An empty
  // audio shows a fixed text, and the quality becomes part of the icon's image name.
  void setupWithAudioVariant(const std::optional<std::string>& audio, const std::string& variantQuality, bool is3D);
  const std::shared_ptr<platform::ui::Label>& audioDescription() const { return audioDescription_; }
  const std::shared_ptr<platform::ui::View>& iconsContainerView() const { return iconsContainerView_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::Label> audioDescription_;
  // Holds the quality icon and, for 3D, a second one; emptied and refilled by each setup.
  std::shared_ptr<platform::ui::View> iconsContainerView_;
};

// The variants of a product offered for watching: a bought one plays, one
// not bought says it must be bought first. Stays open; the player opens
// over it.
class KLContentVariantsViewController : public KLBaseViewController,
                                        public KLContentVariantsSetup,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kNibName = "KLContentVariantsViewController";
  static void registerScreen();

  KLContentVariantsViewController();

  void setActionDelegate(const std::shared_ptr<KLContentOptionsViewControllerDelegate>& delegate) override {
    actionDelegate_ = delegate;
  }
  // Call before the view loads: the poster is read from the provider once, in viewDidLoad, while
  // the rows are read on demand.
  void setVariantsProvider(const std::shared_ptr<KOLMediaVariantsProviderProtocol>& provider) override {
    variantsProvider_ = provider;
  }
  std::shared_ptr<KOLMediaVariantsProviderProtocol> variantsProvider() const { return variantsProvider_.lock(); }
  std::shared_ptr<KLContentOptionsViewControllerDelegate> actionDelegate() const { return actionDelegate_.lock(); }

  const std::shared_ptr<platform::ui::Button>& closeButton() const { return closeButton_; }
  const std::shared_ptr<platform::ui::ImageView>& posterImageView() const { return posterImageView_; }
  const std::shared_ptr<platform::ui::TableView>& contentVariantsTableView() const { return contentVariantsTableView_; }
  const std::shared_ptr<platform::ui::Label>& headingLabel() const { return headingLabel_; }

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void close();

  // With a single section the row number alone identifies a variant, and the section argument is
  // ignored elsewhere.
  long numberOfSectionsInTableView(platform::ui::TableView&) override { return 1; }
  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  // Plays a bought variant through the action delegate and otherwise shows a message; a row
  // outside the current list is ignored.
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

  // The current locale's name of a language code, or nothing.
  static std::optional<std::string> p_localeDescriptionForLocaleCode(const std::string& code);

 private:
  // The provider's variants, read through the product it must also be.
  KLList<KLContentMediaProtocol> p_variants() const;
  // Sets the frames from the view's bounds and needs the views made by viewDidLoad.
  void layoutViews();

  std::shared_ptr<platform::ui::Button> closeButton_;
  std::shared_ptr<platform::ui::ImageView> posterImageView_;
  std::shared_ptr<platform::ui::TableView> contentVariantsTableView_;
  std::shared_ptr<platform::ui::Label> headingLabel_, audioHeding_, qualityHeading_;
  // Weak, so an open chooser does not keep the provider alive; once it is gone the table has no
  // rows.
  std::weak_ptr<KOLMediaVariantsProviderProtocol> variantsProvider_;
  std::weak_ptr<KLContentOptionsViewControllerDelegate> actionDelegate_;
};

}  // namespace lumidor
