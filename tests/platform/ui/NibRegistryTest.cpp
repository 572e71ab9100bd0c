/*
 * Registers nibs as builder functions and checks which one is loaded for a name and device idiom,
 * and in which order a loaded nib connects its outlets and wakes its views. Views and their
 * controller write into the controller's journal, which makes that order visible. The last test
 * covers making objects from registered class names.
 */
#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace {

namespace ui = platform::ui;

// A view that notes when it wakes from a nib.
class WakingView : public ui::View {
 public:
  using View::View;
  // Points into the controller's own journal, so the controller must outlive any waking. It stays
  // null when the nib is loaded without a MenuViewController as owner, and then waking notes
  // nothing.
  std::vector<std::string>* journal = nullptr;
  std::string name;
  void awakeFromNib() override {
    if (journal) journal->push_back("awake " + name);
  }
};

// A screen with an outlet, made from the nib of its class name.
class MenuViewController : public ui::ViewController {
 public:
  using ViewController::ViewController;
  std::shared_ptr<ui::View> titleView;
  std::vector<std::string> journal;
  void connectOutlet(const std::string& name, const std::shared_ptr<ui::View>& view) override {
    if (name == "titleView") {
      titleView = view;
      journal.push_back("outlet titleView");
      return;
    }
    // Other names, such as "view", go to the base class. Without this call the controller would
    // not receive the root view from the nib.
    ViewController::connectOutlet(name, view);
  }
};

// Registers "Menu" in both idiom variants and a plain form; each builds a
// root with a titled subview and names the variant in the root's tag.
void registerMenu(const std::string& name, long tag) {
  // Registers just the one name it is given, so a test calls it once for each variant. The tag is
  // captured by value because the builder runs later, when the nib is loaded.
  ui::NibRegistry::registerNib(name, [tag](ui::NibOwner* owner) {
    auto root = std::make_shared<WakingView>(ui::Rect(0, 0, 320, 480));
    root->setTag(tag);
    auto title = std::make_shared<WakingView>(ui::Rect(0, 0, 320, 44));
    root->addSubview(title);
    // A null owner gives a null result here too, so the same builder serves loads with and without
    // a controller.
    auto* controller = dynamic_cast<MenuViewController*>(owner);
    if (controller) {
      root->journal = title->journal = &controller->journal;
      root->name = "root";
      title->name = "title";
    }
    if (owner) {
      // The builder connects outlets but wakes nothing itself, so the "awake" entries come from
      // the loading code after it returns.
      owner->connectOutlet("view", root);
      owner->connectOutlet("titleView", title);
    }
    return std::vector<std::shared_ptr<ui::View>>{root};
  });
}

struct NibRegistryTest : ::testing::Test {
  // The registries and the current device are shared by the whole process, so names and idiom
  // would otherwise leak into the next test.
  void TearDown() override {
    ui::NibRegistry::reset();
    ui::ClassRegistry::reset();
    ui::Device::currentDevice().reset();
  }
};

TEST_F(NibRegistryTest, VariantIsChosenByTheDeviceIdiom) {
  registerMenu("Menu~iPhone", 1);
  registerMenu("Menu~iPad", 2);
  registerMenu("Plain", 3);
  struct Case {
    ui::UserInterfaceIdiom idiom;
    std::string name;
    long tag;
  };
  // "Menu" has a form for each idiom, so the idiom decides between tags 1 and 2. "Plain" has no
  // suffixed form, so the pad falls back to the bare name and tag 3.
  for (const auto& c : {Case{ui::UserInterfaceIdiom::phone, "Menu", 1}, Case{ui::UserInterfaceIdiom::pad, "Menu", 2},
                        Case{ui::UserInterfaceIdiom::pad, "Plain", 3}}) {
    ui::Device::currentDevice().setUserInterfaceIdiom(c.idiom);
    auto objects = ui::NibRegistry::loadNibNamed(c.name, nullptr);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->tag(), c.tag) << c.name;
  }
  EXPECT_THROW(ui::NibRegistry::loadNibNamed("Missing", nullptr), platform::base::Exception);
}

TEST_F(NibRegistryTest, ControllerLoadsTheNibOfItsNameConnectsOutletsThenWakesTheViews) {
  // No idiom is set here, so the test relies on the device starting out as a phone.
  registerMenu("Menu~iPhone", 1);
  auto controller = std::make_shared<MenuViewController>("Menu");
  auto view = controller->view();
  EXPECT_EQ(view->tag(), 1);
  ASSERT_NE(controller->titleView, nullptr);
  EXPECT_EQ(controller->titleView->superview(), view);
  // The outlet entry comes first, so a view can count on connected outlets when it wakes. The root
  // wakes before its subview.
  EXPECT_EQ(controller->journal, (std::vector<std::string>{"outlet titleView", "awake root", "awake title"}));
  EXPECT_EQ(view->nextResponder(), controller.get());
}

TEST_F(NibRegistryTest, ControllerWithoutANibNameUsesANibNamedAfterItsClass) {
  // The name equals the controller's class name, which is what is looked up when no nib name was
  // given.
  registerMenu("MenuViewController", 4);
  auto controller = std::make_shared<MenuViewController>();
  EXPECT_EQ(controller->view()->tag(), 4);
}

TEST_F(NibRegistryTest, ClassRegistryMakesObjectsByName) {
  ui::ClassRegistry::registerClass<MenuViewController>("MenuViewController");
  ui::ClassRegistry::registerClass<WakingView>("WakingView");
  EXPECT_TRUE(ui::ClassRegistry::hasClass("MenuViewController"));
  auto controller = ui::ClassRegistry::makeViewController("MenuViewController");
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->className(), "MenuViewController");
  EXPECT_NE(ui::ClassRegistry::makeView("WakingView"), nullptr);
  // The name is registered, but for a controller, so asking for a view gives null rather than an
  // object of the wrong kind.
  EXPECT_EQ(ui::ClassRegistry::makeView("MenuViewController"), nullptr);  // not a view
  EXPECT_EQ(ui::ClassRegistry::make("Unknown"), nullptr);
}

}  // namespace
