// The content variants chooser over a film the simulated middleware sells
// in two qualities: one row per variant, a bought one plays, one not bought
// says it must be bought first.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/HomeScreenTestSupport.h"
#include "core/KLLocalizationManager.h"
#include "details/KLContentVariantsViewController.h"
#include "pipeline/KolvaneSdk.h"
#include "pipeline/ProductsApi.h"
#include "platform/components/ProgressOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "model/KLProductProtocol.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::base::Any;
using platform::components::ProgressOverlay;

class WatcherDouble : public KLContentOptionsViewControllerDelegate {
 public:
  std::vector<Any> watched;
  bool respondsToAction(Action action) const override { return action == Action::watchWithContent; }
  void contentOptionActionWatchWithContent(const Any& content, const platform::base::Dictionary&) override {
    watched.push_back(content);
  }
};

class ContentVariants : public testing::HomeScreenTest {
 protected:
  void SetUp() override {
    HomeScreenTest::SetUp();
    KLContentVariantsViewController::registerScreen();
  }
  // The first visible product sold in several variants whose first and
  // last rows are different media (some products share one media record).
  std::shared_ptr<KLProductProtocol> multiVariantProduct() {
    std::optional<ProductsApi::Products> products;
    KolvaneSdk::sharedInstance().productsAPI()->visibleWithOrderType(
        std::nullopt, std::nullopt, std::nullopt, [&](auto list, auto) { products = list.value_or(ProductsApi::Products{}); });
    EXPECT_TRUE(waitFor([&] { return products.has_value(); }));
    for (const auto& p : products.value_or(ProductsApi::Products{})) {
      if (!p) continue;
      const auto variants = p->variants();
      if (variants.size() >= 2 && variants.front()->contentMediaId() != variants.back()->contentMediaId()) return p;
    }
    ADD_FAILURE() << "no product with variants";
    return nullptr;
  }
  std::shared_ptr<KLContentVariantsViewController> open(const std::shared_ptr<KLProductProtocol>& product) {
    auto chooser = std::dynamic_pointer_cast<KLContentVariantsViewController>(
        ui::ClassRegistry::makeViewController("KLContentVariantsViewController"));
    EXPECT_TRUE(chooser);
    chooser->setVariantsProvider(product);
    chooser->setActionDelegate(watcher);
    return show(chooser);
  }
  std::shared_ptr<WatcherDouble> watcher = std::make_shared<WatcherDouble>();
};

TEST_F(ContentVariants, ABoughtVariantPlaysAndOneNotBoughtSaysSo) {
  auto product = multiVariantProduct();
  ASSERT_TRUE(product);
  auto chooser = open(product);
  auto table = chooser->contentVariantsTableView();
  const auto variants = product->variants();
  ASSERT_EQ(table->numberOfRowsInSection(0), static_cast<long>(variants.size()));
  EXPECT_EQ(chooser->headingLabel()->text(),
            KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PLAY_MULTI_VARIANT_MOVIE_TITLE", std::nullopt));
  auto cell = std::dynamic_pointer_cast<KLContentVariantTableViewCell>(table->cellForRowAtIndexPath(ui::IndexPath::indexPathForRow(0, 0)));
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->iconsContainerView()->subviews().empty());
  // A row is bought when the product selling it is: the chooser reads the
  // marks from the products each time it lists the rows.
  product->setIsPurchased(false);
  for (const auto& p : product->productVariants()) p->setIsPurchased(false);
  const long last = static_cast<long>(variants.size()) - 1;
  ASSERT_TRUE(driver().selectRow(table, ui::IndexPath::indexPathForRow(last, 0)));
  EXPECT_TRUE(watcher->watched.empty());
  auto overlay = ProgressOverlay::sharedView();
  ASSERT_TRUE(overlay);
  EXPECT_EQ(overlay->status().value_or(""),
            KLLocalizationManager::sharedInstance().getLocalisationForKey(
                "RAZIV_VIDEO_PLAYBACK_FAILED_CONTENT_PURCHASE_STATUS_PURCHASABLE", std::nullopt));
  // The notice leaves the table to the user: the next row is taken at once.
  product->setIsPurchased(true);
  ASSERT_TRUE(driver().selectRow(table, ui::IndexPath::indexPathForRow(0, 0)));
  ASSERT_EQ(watcher->watched.size(), 1u);
  keepPicture("content-variants");
}

TEST_F(ContentVariants, ARowShowsTheFirstAudioAndTheQualityIcons) {
  KLContentVariantTableViewCell cell;
  cell.setupWithAudioVariant(std::nullopt, "hd", true);
  EXPECT_EQ(cell.audioDescription()->text(), "No information");
  ASSERT_EQ(cell.iconsContainerView()->subviews().size(), 2u);
  EXPECT_EQ(cell.iconsContainerView()->subviews()[0]->accessibilityLabel(), "quality hd");
  EXPECT_DOUBLE_EQ(cell.iconsContainerView()->subviews()[1]->frame().origin.x, 36);
  // Reused for a variant that is not 3D: no 3D icon.
  cell.setupWithAudioVariant(std::string("English"), "sd", false);
  EXPECT_EQ(cell.audioDescription()->text(), "English");
  EXPECT_EQ(cell.iconsContainerView()->subviews().size(), 1u);
}

TEST_F(ContentVariants, TheCloseButtonsInsetsFollowTheDevice) {
  usePhone();
  ui::Device::currentDevice().setUserInterfaceLayoutDirection(ui::UserInterfaceLayoutDirection::rightToLeft);
  auto chooser = open(multiVariantProduct());
  const auto insets = chooser->closeButton()->contentEdgeInsets();
  EXPECT_EQ(insets.top, 10);
  EXPECT_EQ(insets.left, 10);
  EXPECT_EQ(insets.bottom, 20);
  EXPECT_EQ(insets.right, 20);
}

}  // namespace
}  // namespace lumidor
