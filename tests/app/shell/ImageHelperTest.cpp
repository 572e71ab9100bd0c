// The picture loader against the simulated middleware: the size ladder and
// the query it asks with, relative and absolute addresses, default and
// parental-lock pictures, the fade of a downloaded picture and none for one
// from the cache, and only the last picture a view asked for shown.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLConfigurationManager.h"
#include "middleware/signin/KLUserManager.h"
#include "pavkit/NSString+Pavkit.h"
#include "platform/components/ImageCache.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "shell/controls/ImageShare.h"
#include "core/KLImageHelper.h"
#include "core/KLImageManager.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

namespace ui = platform::ui;
using platform::components::ImageCache;
using sim::Fault;

// An object that is no view but shows pictures through its own setImage.
struct Frame : KLImageSettable {
  void setImage(std::shared_ptr<ui::Image> image) override { shown.push_back(std::move(image)); }
  std::vector<std::shared_ptr<ui::Image>> shown;
};

std::size_t fades() {
  std::size_t count = 0;
  for (const auto& request : ui::AnimationLog::shared().requests()) {
    if (request.duration == KLImageHelper::kPresentationDuration && request.animated) ++count;
  }
  return count;
}

// ---- sizes ----

TEST(ImageSizes, TheNearestLadderSizeOfTheViewsPixels) {
  struct Case {
    double width, height, scale;
    std::string query;
  };
  const Case cases[] = {
      {120, 180, 2, "?h384"},    // 360 px: 384 is 24 away, 320 is 40
      {100, 100, 3, "?w320"},    // 300 px, square goes by the width: 320 is 20 away, 256 is 44
      {176, 100, 2, "?w384"},    // 352 px, halfway between 320 and 384: the larger
      {100, 176, 2, "?h384"},
      {1250, 100, 2, "?w1920"},  // 2500 px: past the ladder
      {100, 1250, 2, "?h1080"},
      {5, 10, 1, "?h32"},        // 10 px: below the ladder
      {0, 0, 2, "?w32"},
      {160, 90, 2, "?w320"},     // exactly a ladder size
      {90, 160, 2, "?h320"},
      {100.9, 50, 1, "?w96"},    // 100.9 px cut to 100: 96 is 4 away, 128 is 28
      {667, 375, 2, "?w1920"},   // 1334 px: 1920 is 586 away, 720 is 614
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " @" + std::to_string(c.scale));
    EXPECT_EQ(KLImageHelper::queryParameterForSize(ui::Size{c.width, c.height}, c.scale), c.query);
  }
  EXPECT_EQ(KLImageHelper::availableSizeForHeight(352), 384u);
  EXPECT_EQ(KLImageHelper::availableSizeForHeight(900), 1080u);  // 180 up, 180 down: the larger
  EXPECT_EQ(KLImageHelper::availableSizeForWidth(1320), 1920u);  // 600 up, 600 down
  EXPECT_EQ(KLImageHelper::availableSizeForWidth(1319), 720u);
  EXPECT_EQ(KLImageHelper::findClosestTo(50, {}, 0), 0u);
  EXPECT_EQ(KLImageHelper::findClosestTo(50, {10, 20}, 5), 20u);
  EXPECT_EQ(KLImageHelper::findClosestTo(1, {10, 20, 30}, 1), 10u);  // compares with the value before the start
}

// ---- targets ----

// A load's blocks hold their target on a worker, and the last of them may
// end there: the view still ends on the main thread, where views live.
TEST(ImageTargets, AViewWhoseLastTargetEndsOnAWorkerEndsOnTheMainThread) {
  struct Poster : ui::ImageView {
    explicit Poster(std::atomic<int>* ended) : ImageView(ui::Rect(0, 0, 120, 180)), ended(ended) {}
    ~Poster() override { *ended = platform::dispatch::isMainThread() ? 1 : 2; }
    std::atomic<int>* ended;
  };
  std::atomic<int> ended{0};
  {
    KLImageHelper::Target target(std::make_shared<Poster>(&ended));
    ASSERT_TRUE(target.view());
    std::thread worker([held = target] {});
    target = nullptr;
    worker.join();
    EXPECT_EQ(ended, 0) << "ended on the worker";
  }
  EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return ended != 0; }, 30));
  EXPECT_EQ(ended, 1);
}

// ---- loading ----

class ImageHelperTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    signInProfile();
    sim_.clearRequests();
    ui::AnimationLog::shared().clear();
  }
  void TearDown() override {
    ui::flushAnimations();
    platform::dispatch::drainMain();
    ui::Screen::mainScreen().reset();
    MiddlewareTest::TearDown();
  }

  // Waits for `count` more loads to come back to the main queue.
  void waitForLoads(std::uint64_t count) {
    const std::uint64_t target = finished_ + count;
    ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return KLImageHelper::loadsFinished() >= target; }, 30));
    finished_ = target;
  }
  std::shared_ptr<ui::ImageView> poster() { return std::make_shared<ui::ImageView>(ui::Rect(0, 0, 120, 180)); }
  static std::string key(const std::string& url) { return pavkit::string::MD5(url); }
  // Requests for pictures (the sign-in's own requests aside).
  std::size_t pictureRequests() const {
    std::size_t count = 0;
    for (const auto& request : sim_.requests()) count += request.path.rfind("/images/", 0) == 0 ? 1 : 0;
    return count;
  }

  std::uint64_t finished_ = KLImageHelper::loadsFinished();
};

TEST_F(ImageHelperTest, AddressesAreCompletedAndAskForTheViewsSize) {
  auto& configuration = KLConfigurationManager::sharedInstance();
  auto view = poster();
  auto frame = std::make_shared<Frame>();
  struct Case {
    std::string url;
    KLImageHelper::Target target;
    std::string expected;
  };
  const Case cases[] = {
      {"/images/posters/2001.jpg", view, baseUrl() + "/images/posters/2001.jpg?h384"},
      {"images/a.png", view, baseUrl() + "images/a.png?h384"},  // a path is put behind the address as it is
      {baseUrl() + "/images/a.png", view, baseUrl() + "/images/a.png?h384"},
      {"http://cdn.example/a.png", view, "http://cdn.example/a.png?h384"},
      {"https://cdn.example/a.png", view, "https://cdn.example/a.png?h384"},
      // The size query starts with "?" also behind a query of the address's own.
      {"https://cdn.example/a.png?token=abc", view, "https://cdn.example/a.png?token=abc?h384"},
      // Only views are asked a size for.
      {"/images/a.png", frame, baseUrl() + "/images/a.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(KLImageHelper::requestUrlForTarget(c.url, c.target), c.expected);
  }
  ui::Screen::mainScreen().setScale(3);
  EXPECT_EQ(KLImageHelper::requestUrlForTarget("/a.png", view), baseUrl() + "/a.png?h512");  // 540 px

  // A middleware on a port of its own: a path goes to that port.
  configuration.updateServerConfig("http://127.0.0.1", std::to_string(port_));
  ui::Screen::mainScreen().setScale(2);
  EXPECT_EQ(KLImageHelper::requestUrlForTarget("/images/avatars/fox.png", view),
            baseUrl() + "/images/avatars/fox.png?h384");
  EXPECT_EQ(KLImageHelper::requestUrlForTarget(baseUrl() + "/images/a.png", view), baseUrl() + "/images/a.png?h384");
  KLImageHelper::loadImage("/images/avatars/fox.png", view, KLImageHelper::kDefaultImageAvatar);
  waitForLoads(1);
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->pixelHeight(), 384u);
  EXPECT_EQ(view->image()->pixelWidth(), 384u);
}

// A cell's picture is asked for while the cell is filled, before it is laid
// out: the view is asked a size for once its layout has given it one, not
// the none of a new cell or the last size of a reused one.
TEST_F(ImageHelperTest, AViewNotLaidOutYetIsAskedForAtTheSizeItsLayoutGivesIt) {
  // A cell whose layout stretches its picture over it.
  struct Cell : ui::CollectionViewCell {
    std::shared_ptr<ui::ImageView> picture = std::make_shared<ui::ImageView>();
    Cell() { contentView()->addSubview(picture); }
    void layoutSubviews() override {
      ui::CollectionViewCell::layoutSubviews();
      picture->setFrame(contentView()->bounds());
    }
  };
  auto cell = std::make_shared<Cell>();
  const double scale = ui::Screen::mainScreen().scale();
  const std::string url = baseUrl() + "/images/epg/1.jpg";
  cell->setFrame({0, 0, 320, 90});  // placed, not laid out
  EXPECT_EQ(KLImageHelper::requestUrlForTarget(url, cell->picture),
            url + KLImageHelper::queryParameterForSize({320, 90}, scale));
  cell->setFrame({0, 0, 90, 160});  // reused at another size
  EXPECT_EQ(KLImageHelper::requestUrlForTarget(url, cell->picture),
            url + KLImageHelper::queryParameterForSize({90, 160}, scale));
  // Laid out already: a size given by hand stays.
  cell->picture->setFrame({0, 0, 40, 40});
  EXPECT_EQ(KLImageHelper::requestUrlForTarget(url, cell->picture),
            url + KLImageHelper::queryParameterForSize({40, 40}, scale));
}

TEST_F(ImageHelperTest, ADownloadFadesInAndTheSameSizeAgainComesFromTheCacheWithout) {
  const std::string url = baseUrl() + "/images/posters/2001.jpg";
  auto first = poster();
  KLImageHelper::loadImage(url, first, KLImageHelper::kDefaultImageVod);
  EXPECT_FALSE(first->image());  // nothing blocks the main thread
  waitForLoads(1);
  ASSERT_TRUE(first->image());
  EXPECT_EQ(first->image()->pixelWidth(), 256u);
  EXPECT_EQ(first->image()->pixelHeight(), 384u);
  const auto seen = sim_.requestsTo("/images/posters/2001.jpg");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "h384");
  EXPECT_EQ(fades(), 1u);
  EXPECT_DOUBLE_EQ(first->alpha(), 1);
  ASSERT_TRUE(platform::dispatch::runMainUntil(
      [&] { return ImageCache::sharedImageCache().diskImageExistsWithKey(key(url + "?h384")); }, 30));

  // The same address at the same size, once from memory and once, after a
  // memory warning, from the disk: no request, no fade.
  for (bool fromDisk : {false, true}) {
    SCOPED_TRACE(fromDisk ? "disk" : "memory");
    if (fromDisk) ImageCache::sharedImageCache().clearMemory();
    ui::AnimationLog::shared().clear();
    auto again = poster();
    KLImageHelper::loadImage(url, again, KLImageHelper::kDefaultImageVod);
    waitForLoads(1);
    ASSERT_TRUE(again->image());
    EXPECT_EQ(again->image()->pixelHeight(), 384u);
    EXPECT_EQ(fades(), 0u);
    EXPECT_DOUBLE_EQ(again->alpha(), 1);
  }
  EXPECT_EQ(sim_.requestsTo("/images/posters/2001.jpg").size(), 1u);

  // Another size is another picture.
  auto wide = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 160, 90));
  KLImageHelper::loadImage(url, wide, KLImageHelper::kDefaultImageVod);
  waitForLoads(1);
  ASSERT_TRUE(wide->image());
  EXPECT_EQ(wide->image()->pixelWidth(), 320u);
  EXPECT_EQ(sim_.requestsTo("/images/posters/2001.jpg").size(), 2u);
}

TEST_F(ImageHelperTest, ButtonsGetTheirNormalImageAndOtherObjectsTheirOwnSetter) {
  auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 40, 40));
  auto frame = std::make_shared<Frame>();
  KLImageHelper::loadImage(baseUrl() + "/images/avatars/owl.png", button, KLImageHelper::kDefaultImageAvatar);
  KLImageHelper::loadImage(baseUrl() + "/images/avatars/heron.png", frame, KLImageHelper::kDefaultImageAvatar);
  waitForLoads(2);
  ASSERT_TRUE(button->imageForState(ui::ControlStateNormal));
  EXPECT_EQ(button->imageForState(ui::ControlStateNormal)->pixelWidth(), 96u);  // 80 px: 96 is 16 away
  ASSERT_EQ(frame->shown.size(), 1u);
  ASSERT_TRUE(frame->shown[0]);
  EXPECT_EQ(frame->shown[0]->pixelWidth(), 8u);  // asked without a size
  EXPECT_EQ(fades(), 1u);                        // the button; an object that is no view cannot fade
}

TEST_F(ImageHelperTest, AnEmptyAddressShowsTheDefaultPictureWithoutTheNetwork) {
  platform::testing::LogCapture log;
  const auto vod = KLImageHelper::getImageForKey("defaultImageVod");
  ASSERT_TRUE(vod);
  for (const std::optional<std::string>& url : {std::optional<std::string>(""), std::optional<std::string>()}) {
    auto view = poster();
    KLImageHelper::loadImage(url, view, KLImageHelper::kDefaultImageVod);
    // At once.
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->data(), vod->data());
  }
  EXPECT_EQ(log.count("Image url is empty for target <ImageView: 0x"), 2u);

  KLImageHelper::loadImage(baseUrl() + "/images/a.png", nullptr, KLImageHelper::kDefaultImageVod);
  EXPECT_TRUE(log.contains("Could not load image for empty target!"));

  platform::dispatch::drainMain();
  EXPECT_EQ(pictureRequests(), 0u);
  EXPECT_EQ(KLImageHelper::loadsFinished(), finished_);
  EXPECT_EQ(fades(), 0u);
}

TEST_F(ImageHelperTest, ParentalLockNamesShowTheAppsPictureAtOnce) {
  for (const char* name : {"defaultImageParentalLockProgram", "defaultImageParentalLockVod"}) {
    SCOPED_TRACE(name);
    const auto expected = ui::imageNamed(name);
    ASSERT_TRUE(expected);
    auto view = poster();
    KLImageHelper::loadImage(std::string(name), view, KLImageHelper::kDefaultImageProgram);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->data(), expected->data());
  }
  platform::dispatch::drainMain();
  EXPECT_EQ(pictureRequests(), 0u);
  EXPECT_EQ(fades(), 0u);
}

TEST_F(ImageHelperTest, DefaultPicturesByKind) {
  struct Case {
    std::uint64_t kind;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {1, "default_image_program_landscape"}, {2, "defaultImageVod"},
      {3, "defaultImageAvatar"},              {4, "defaultImagePromotion"},
      {5, "defaultImageParentalLockProgram"}, {6, "defaultImageParentalLockVod"},
      {0, std::nullopt},                      {7, std::nullopt},
  };
  const auto something = ui::imageNamed("defaultImageAvatar");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(KLImageHelper::defaultImageKeyForType(c.kind), c.key);
    auto view = poster();
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 40, 40));
    view->setImage(something);
    button->setImage(something, ui::ControlStateNormal);
    KLImageHelper::loadDefaultImageType(c.kind, view);
    KLImageHelper::loadDefaultImageType(c.kind, button);
    if (c.key) {
      const auto expected = KLImageHelper::getImageForKey(*c.key);
      ASSERT_TRUE(expected) << "the app has a picture for " << *c.key;
      ASSERT_TRUE(view->image());
      EXPECT_EQ(view->image()->data(), expected->data());
      ASSERT_TRUE(button->imageForState(ui::ControlStateNormal));
      EXPECT_EQ(button->imageForState(ui::ControlStateNormal)->data(), expected->data());
    } else {
      // Any other kind clears the picture.
      EXPECT_FALSE(view->image());
      EXPECT_FALSE(button->imageForState(ui::ControlStateNormal));
    }
  }
  // Other targets are left alone.
  auto frame = std::make_shared<Frame>();
  KLImageHelper::loadDefaultImageType(1, frame);
  KLImageHelper::loadDefaultImageType(1, std::make_shared<ui::View>());
  EXPECT_TRUE(frame->shown.empty());
}

TEST_F(ImageHelperTest, AFailedDownloadShowsTheDefaultPictureOfTheKind) {
  platform::testing::LogCapture log;
  auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 160, 90));
  KLImageHelper::loadImage("/no/such/picture.png", view, KLImageHelper::kDefaultImageProgram);
  waitForLoads(1);
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->data(), KLImageHelper::getImageForKey("default_image_program_landscape")->data());
  EXPECT_TRUE(log.contains("Failed to download image from url " + baseUrl() + "/no/such/picture.png?w320!"));
  EXPECT_EQ(fades(), 0u);
}

TEST_F(ImageHelperTest, OnlyThePictureAViewAskedForLastIsShown) {
  // A reused cell asks for another picture before the first arrived.
  sim_.addFault("GET", "/images/epg/1.jpg", Fault::delayed(std::chrono::milliseconds(400)));
  auto cell = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 160, 90));
  KLImageHelper::loadImage(baseUrl() + "/images/epg/1.jpg", cell, KLImageHelper::kDefaultImageProgram);
  KLImageHelper::loadImage(baseUrl() + "/images/epg/2.jpg", cell, KLImageHelper::kDefaultImageProgram);
  waitForLoads(2);
  auto& cache = ImageCache::sharedImageCache();
  const auto second = cache.imageFromMemoryCacheForKey(key(baseUrl() + "/images/epg/2.jpg?w320"));
  ASSERT_TRUE(cache.imageFromMemoryCacheForKey(key(baseUrl() + "/images/epg/1.jpg?w320")));  // it did arrive
  ASSERT_TRUE(second);
  EXPECT_EQ(cell->image(), second);
  EXPECT_EQ(fades(), 1u);

  // A default picture set meanwhile is not replaced either.
  sim_.addFault("GET", "/images/epg/3.jpg", Fault::delayed(std::chrono::milliseconds(400)));
  KLImageHelper::loadImage(baseUrl() + "/images/epg/3.jpg", cell, KLImageHelper::kDefaultImageProgram);
  KLImageHelper::loadImage("", cell, KLImageHelper::kDefaultImageProgram);
  waitForLoads(1);
  ASSERT_TRUE(cell->image());
  EXPECT_EQ(cell->image()->data(), KLImageHelper::getImageForKey("default_image_program_landscape")->data());
}

// ---- the manager and sharing ----

TEST_F(ImageHelperTest, TheManagerKeepsPicturesUnderTheDigestOfTheirAddress) {
  platform::testing::LogCapture log;
  bool cached = true;
  EXPECT_FALSE(KLImageManager::loadImageFromUrl("", &cached));
  EXPECT_FALSE(cached);
  EXPECT_TRUE(log.contains("Image url is empty!"));

  const std::string url = baseUrl() + "/images/covers/2001.jpg?w128";
  auto image = KLImageManager::loadImageFromUrl(url, &cached);
  ASSERT_TRUE(image);
  EXPECT_FALSE(cached);
  EXPECT_EQ(image->pixelHeight(), 192u);
  EXPECT_EQ(KLImageManager::cacheKeyForUrl(url), key(url));
  EXPECT_EQ(ImageCache::sharedImageCache().imageFromMemoryCacheForKey(key(url)), image);
  EXPECT_EQ(KLImageManager::loadImageFromUrl(url, &cached), image);
  EXPECT_TRUE(cached);
  EXPECT_TRUE(KLImageManager::loadImageFromUrl(url, nullptr));
  EXPECT_EQ(sim_.requestsTo("/images/covers/2001.jpg").size(), 1u);

  // Without a signed-in profile nothing is fetched, but the cache still answers.
  KLUserManager::sharedInstance().removeAllUsers();
  EXPECT_FALSE(KLImageManager::loadImageFromUrl(baseUrl() + "/images/covers/2002.jpg", &cached));
  EXPECT_FALSE(cached);
  EXPECT_TRUE(log.contains("Failed to download image from url " + baseUrl() + "/images/covers/2002.jpg!"));
  EXPECT_TRUE(KLImageManager::loadImageFromUrl(url, &cached));
  EXPECT_TRUE(cached);
}

TEST_F(ImageHelperTest, SharingAPictureOffersAnImageAndLoadsItForTheDestination) {
  auto share = std::make_shared<ImageShare>(baseUrl() + "/images/posters/2002.jpg?h720");
  auto missing = std::make_shared<ImageShare>(baseUrl() + "/no/such/picture.png");
  auto sheet = ui::ActivityViewController::initWithActivityItems({share, missing});
  const auto placeholders = sheet->placeholderItems();
  ASSERT_EQ(placeholders.size(), 2u);
  ASSERT_TRUE(placeholders[0].getObject<ui::Image>());  // an image stands in at once
  EXPECT_EQ(pictureRequests(), 0u);

  const auto items = sheet->itemsForActivityType(ui::ActivityTypeMail);
  ASSERT_EQ(items.size(), 1u);  // the picture that cannot be loaded is left out
  auto image = items[0].getObject<ui::Image>();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->pixelWidth(), 480u);
  EXPECT_EQ(image->pixelHeight(), 720u);
  EXPECT_EQ(share->activityType(), ui::ActivityTypeMail);
  EXPECT_EQ(share->imageUrl(), baseUrl() + "/images/posters/2002.jpg?h720");
}

}  // namespace
}  // namespace lumidor
