#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/ContentVersion.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform::ui {

class Layer;
class Window;
struct Drawing;
class GestureRecognizer;
class LayoutConstraint;

enum class ContentMode {
  scaleToFill,
  scaleAspectFit,
  scaleAspectFill,
  redraw,
  center,
  top,
  bottom,
  left,
  right,
  topLeft,
  topRight,
  bottomLeft,
  bottomRight,
};

enum AutoresizingMask : std::uint32_t {
  AutoresizingNone = 0,
  AutoresizingFlexibleLeftMargin = 1 << 0,
  AutoresizingFlexibleWidth = 1 << 1,
  AutoresizingFlexibleRightMargin = 1 << 2,
  AutoresizingFlexibleTopMargin = 1 << 3,
  AutoresizingFlexibleHeight = 1 << 4,
  AutoresizingFlexibleBottomMargin = 1 << 5,
};

// Options of the view animations (only what layout code passes).
enum AnimationOptions : std::uint64_t {
  AnimationOptionNone = 0,
  AnimationOptionBeginFromCurrentState = 1 << 2,
  AnimationOptionCurveEaseInOut = 0,
  AnimationOptionCurveEaseIn = 1 << 16,
  AnimationOptionCurveEaseOut = 2 << 16,
  AnimationOptionCurveLinear = 3 << 16,
};

// A view of the retained tree: geometry, look, identity, subviews, layout,
// hit testing and touches, as the screens use the platform's views. Nothing
// is drawn; the tree is what tests assert on and what the outline prints.
//
// Geometry follows the platform: a view has bounds (its own coordinates), a
// center in its superview's coordinates and a transform about that center;
// its frame is the box holding the transformed bounds. Setting the frame
// keeps the transform (exact for the identity and for mirroring and half
// turns, which are what screens use).
//
// The tree keeps plain back pointers (superview, owning controller): a
// superview owns its subviews and clears their back pointer when it lets
// them go, so a view can build its subviews in its constructor.
// Main thread only.
class View : public Responder, public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(Rect frame);
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry.
  Rect frame() const;
  virtual void setFrame(Rect frame);
  Rect bounds() const { return bounds_; }
  virtual void setBounds(Rect bounds);
  Point center() const { return center_; }
  void setCenter(Point center);
  const AffineTransform& transform() const { return transform_; }
  void setTransform(const AffineTransform& transform);

  // Look.
  bool isHidden() const { return hidden_; }
  virtual void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
  virtual void setBackgroundColor(std::optional<Color> color);
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool clips) {
    if (clipsToBounds_ == clips) return;
    clipsToBounds_ = clips;
    noteContentChanged(*this);
  }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool opaque) { opaque_ = opaque; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode mode) {
    if (contentMode_ == mode) return;
    contentMode_ = mode;
    noteContentChanged(*this);
  }
  // Inherited from the superview chain when not set (the platform's blue at the root).
  Color tintColor() const;
  virtual void setTintColor(std::optional<Color> color);
  // The view's layer, made on first use.
  std::shared_ptr<Layer> layer() const;
  // The layer when something asked for it, else nullptr (a view whose layer
  // no one touched has nothing of its own to draw there).
  const std::shared_ptr<Layer>& layerIfLoaded() const { return layer_; }

  // Identity.
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  // This view when its tag matches, else the first match depth first.
  std::shared_ptr<View> viewWithTag(long tag);
  const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(std::optional<std::string> label) { accessibilityLabel_ = std::move(label); }
  const std::optional<std::string>& accessibilityIdentifier() const { return accessibilityIdentifier_; }
  void setAccessibilityIdentifier(std::optional<std::string> id) { accessibilityIdentifier_ = std::move(id); }
  bool isAccessibilityElement() const { return accessibilityElement_; }
  void setIsAccessibilityElement(bool element) { accessibilityElement_ = element; }

  // Interaction.
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }

  // Layout.
  std::uint32_t autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(std::uint32_t mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool value) { autoresizesSubviews_ = value; }
  // Set by whoever places the view (the window sets its own; tests set any).
  EdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
  void setSafeAreaInsets(EdgeInsets insets);
  virtual void safeAreaInsetsDidChange() {}
  EdgeInsets layoutMargins() const { return layoutMargins_; }
  void setLayoutMargins(EdgeInsets margins);
  virtual void layoutMarginsDidChange() {}
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool value) { translatesAutoresizingMask_ = value; }
  // Constraints are records: screens add, find, change and remove them;
  // frames do the layout.
  const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
  void addConstraint(std::shared_ptr<LayoutConstraint> constraint);
  void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
  void setNeedsUpdateConstraints() { needsUpdateConstraints_ = true; }
  void updateConstraintsIfNeeded();
  virtual void updateConstraints() { needsUpdateConstraints_ = false; }

  // Marks the view for layout; a view in a window is laid out on the next
  // turn of the main run loop, or at once by layoutIfNeeded.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view (when marked) and then its subtree.
  void layoutIfNeeded();
  // Whether a layout pass of this window is queued on the main run loop:
  // every view of a window marked for layout queues one.
  bool isLayoutPassScheduled() const { return layoutPassScheduled_; }
  // Override to place subviews; the default does nothing.
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const { return bounds_.size; }
  void sizeToFit();
  // The size the view wants by its content; -1 for a dimension it has no opinion on.
  virtual Size intrinsicContentSize() const { return {-1, -1}; }

  // Drawing: drawRect runs for a view in a window before it is first shown
  // and after each setNeedsDisplay, on the layout pass, with a current image
  // context of the bounds' size in the bounds' coordinates. What it draws
  // is kept (recordedDrawing) and shown by the renderer under the view's
  // subviews.
  void setNeedsDisplay();
  bool needsDisplay() const { return needsDisplay_; }
  virtual void drawRect(Rect rect) {}
  // How many times drawRect ran.
  int drawCount() const { return drawCount_; }
  // What the last drawRect drew; nullptr when it drew nothing.
  const std::shared_ptr<const Drawing>& recordedDrawing() const { return drawing_; }

  // The tree.
  std::shared_ptr<View> superview() const;
  View* superviewPointer() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  // The window the view is in (the root of its tree when that is a window).
  std::shared_ptr<Window> window() const;
  Window* windowPointer() const;
  void addSubview(const std::shared_ptr<View>& view);
  void insertSubviewAtIndex(const std::shared_ptr<View>& view, long index);
  void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
  void exchangeSubviewAtIndex(long index1, long index2);
  void bringSubviewToFront(const std::shared_ptr<View>& view);
  void sendSubviewToBack(const std::shared_ptr<View>& view);
  virtual void removeFromSuperview();
  bool isDescendantOfView(const View* view) const;

  // Hooks of the tree, as the platform calls them.
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* subview) {}
  virtual void willRemoveSubview(View* subview) {}
  // Called by nib and storyboard loaders after outlets are connected.
  virtual void awakeFromNib() {}

  // Coordinates, through every transform on the way; nullptr is the window
  // (the root of the tree when the view is in none).
  Point convertPointToView(Point point, const View* view) const;
  Point convertPointFromView(Point point, const View* view) const;
  Rect convertRectToView(Rect rect, const View* view) const;
  Rect convertRectFromView(Rect rect, const View* view) const;

  // From this view's bounds coordinates to its superview's.
  AffineTransform toSuperviewTransform() const;

  // Hit testing in the view's own coordinates: hidden views, views at alpha
  // 0.01 or less and views that take no touches are skipped, and so is
  // everything outside a view's bounds; the frontmost subview wins.
  virtual std::shared_ptr<View> hitTest(Point point, const Event* event);
  virtual bool pointInside(Point point, const Event* event) const;

  // Responder chain: the owning controller (when this is its root view),
  // else the superview.
  Responder* nextResponder() const override;
  // Set by a view controller for its root view.
  void setViewController(Responder* controller) { controller_ = controller; }
  Responder* viewControllerResponder() const { return controller_; }
  // Resigns the first responder found in this subtree.
  bool endEditing(bool force);

  // Gesture recognisers attached to this view, in the order added.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
  // Motion effects are recorded only (nothing tilts here).
  void addMotionEffect(std::string effect) { motionEffects_.push_back(std::move(effect)); }
  const std::vector<std::string>& motionEffects() const { return motionEffects_; }

  // Animations: the end state is applied at once; the completion runs with
  // true on a later turn of the main run loop (see flushAnimations).
  static void animateWithDuration(double duration, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = nullptr);
  static void animateWithDuration(double duration, double delay, std::uint64_t options,
                                  const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = nullptr);
  static void animateWithDurationSpring(double duration, double delay, double dampingRatio, double velocity,
                                        std::uint64_t options, const std::function<void()>& animations,
                                        std::function<void(bool finished)> completion = nullptr);
  static void performWithoutAnimation(const std::function<void()>& actions);
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool enabled);

  // The class name an outline and a search by class use: the C++ class's
  // name without its namespaces.
  std::string className() const;
  // An indented outline of this view and its subtree: one line per view
  // with its class, frame and what its class adds (texts, state, selection).
  std::string outline(bool skipHidden = false) const;

 protected:
  // What this view adds to its outline line (a label its text, a button its
  // title and state). Subclasses call the base first.
  virtual void outlineFields(std::vector<std::string>& fields) const;

 private:
  friend class GestureRecognizer;
  friend class Window;
  friend void noteContentChanged(const View& view);
  friend std::uint64_t contentVersion(const View& view);
  void outlineInto(std::string& out, int depth, bool skipHidden) const;
  void attachSubview(const std::shared_ptr<View>& view, std::size_t index);
  void detachSubview(View* view);
  void notifyMoveToWindow(Window* oldWindow, Window* newWindow, bool after);
  void resizeSubviews(Size oldSize);
  void applyAutoresizing(Size oldSuperSize, Size newSuperSize);
  void scheduleLayoutPass();
  void displayIfNeeded();
  // Transform from this view's bounds coordinates to its superview's, and back.
  AffineTransform toSuperview() const;

  Rect bounds_;
  Point center_;
  AffineTransform transform_;
  bool hidden_ = false;
  double alpha_ = 1;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  bool clipsToBounds_ = false;
  bool opaque_ = true;
  ContentMode contentMode_ = ContentMode::scaleToFill;
  mutable std::shared_ptr<Layer> layer_;
  long tag_ = 0;
  std::optional<std::string> accessibilityLabel_;
  std::optional<std::string> accessibilityIdentifier_;
  bool accessibilityElement_ = false;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  std::uint32_t autoresizingMask_ = AutoresizingNone;
  bool autoresizesSubviews_ = true;
  EdgeInsets safeAreaInsets_;
  EdgeInsets layoutMargins_{8, 8, 8, 8};
  bool translatesAutoresizingMask_ = true;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  bool needsUpdateConstraints_ = false;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  int drawCount_ = 0;
  std::shared_ptr<const Drawing> drawing_;
  bool layoutPassScheduled_ = false;
  View* superview_ = nullptr;
  // What noteContentChanged last stamped on it (0: unchanged since made).
  // The view's own, not a table keyed by its address: a view let go on
  // another thread shares nothing with the main thread's changes.
  mutable std::uint64_t contentVersion_ = 0;
  Responder* controller_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
  std::vector<std::string> motionEffects_;
};
using ViewPtr = std::shared_ptr<View>;

// A number as outlines write it: whole points without a fraction, others
// with two digits.
std::string outlineNumber(double value);

// The class name of any object without its namespaces ("Label", "KLChannelCell").
std::string demangledClassName(const std::type_info& type);

}  // namespace platform::ui
