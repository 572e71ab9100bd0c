#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "settings/KLLoginUsersListView.h"
#include "shell/KLBaseViewController.h"

namespace platform::ui {
class ImageView;
class View;
}  // namespace platform::ui

namespace lumidor {

// The profile login screen: the account's profiles, each signed in with its
// own PIN ("showContainerView"); a profile not yet authorised on this device
// goes to the PIN authorisation screen ("showAuthorize") with its id.
class KLLoginViewController : public KLBaseViewController, public KLLoginUsersListViewDelegate {
 public:
  KLLoginViewController();

  const std::shared_ptr<platform::ui::ImageView>& mainLogoImageView() const { return mainLogoImageView_; }
  const std::shared_ptr<KLLoginUsersListView>& userListView() const { return userListView_; }
  const std::shared_ptr<platform::ui::View>& transparencyView() const { return transparencyView_; }
  const platform::base::Any& selectedProfileId() const { return selectedProfileId_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void prepareForSegue(platform::ui::StoryboardSegue& segue, const platform::ui::Sender& sender) override;

  // Fetches the profiles off the main thread and shows them.
  void loadUsers();
  // Marks the profiles authorised on this device.
  void checkUsersForAuthentication();

  void redirectToAuthenticationForUserId(const platform::base::Any& userId) override;
  void loginUserById(const platform::base::Any& userId, const std::string& pin) override;

  // The main-queue half of loading the profiles: the list, or what failed.
  void showUsers(const std::optional<std::vector<KLUserPtr>>& users, const platform::base::ErrorPtr& error);

 private:
  void buildViews();
  void layoutViews();
  std::shared_ptr<KLLoginViewController> self();

  std::shared_ptr<platform::ui::ImageView> mainLogoImageView_;
  std::shared_ptr<KLLoginUsersListView> userListView_;
  std::shared_ptr<platform::ui::View> transparencyView_;
  platform::base::Any selectedProfileId_;
  platform::ui::Size laidOutSize_;  // the root's size the views were laid out at
};

}  // namespace lumidor
