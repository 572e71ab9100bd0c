/*
 * Declares a language list view and the interface through which it reports a choice. The owner
 * creates the view, calls setup, sets a delegate and passes in the languages; taps then come back
 * through didSelectLanguage.
 */
#pragma once
#include <memory>
#include <vector>

#include "core/KLLanguage.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

namespace lumidor {

class KLLanguageSelectorViewDelegate {
 public:
  virtual ~KLLanguageSelectorViewDelegate() = default;
  // Called on each valid tap, after selectedIndex() has taken the new row.
  virtual void didSelectLanguage(const std::shared_ptr<KLLanguage>& language) = 0;
};

// The drop-down list of languages under the login settings' language field:
// one row per language, the chosen one ticked.
class KLLanguageSelectorView : public platform::ui::View,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "DropDownSelectorTableViewCell";

  // Makes no subviews: tableView() stays null until setup has run.
  explicit KLLanguageSelectorView(platform::ui::Rect frame);
  // Builds the backdrop and the table (the list's awakening from its nib).
  void setup();

  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  long selectedIndex() const { return selectedIndex_; }
  // Null when no delegate was set or it has been destroyed.
  std::shared_ptr<KLLanguageSelectorViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KLLanguageSelectorViewDelegate>& delegate) { delegate_ = delegate; }
  const std::vector<std::shared_ptr<KLLanguage>>& languages() const { return languages_; }
  // Keeps the languages and reloads the table.
  void setLanguages(std::vector<std::shared_ptr<KLLanguage>> languages);
  void flashScrollView();

  long numberOfRowsInSection(platform::ui::TableView& tableView, long section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                                     const platform::ui::IndexPath& indexPath) override;
  void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

 private:
  std::shared_ptr<platform::ui::TableView> tableView_;
  // A position in languages_, or -1 while nothing is chosen; only setup and a tap change it.
  long selectedIndex_ = -1;
  // Weak, so that an owner which is also the delegate does not form a cycle with its list.
  std::weak_ptr<KLLanguageSelectorViewDelegate> delegate_;
  std::vector<std::shared_ptr<KLLanguage>> languages_;
};

}  // namespace lumidor
