#pragma once

// The native player's names, with the platform's own texts, so values the
// app keeps or logs read as they always did. The item-played-to-end
// notification's name lives with the notification centre
// (foundation::AVPlayerItemDidPlayToEndTimeNotification).
namespace platform::media {

// Media characteristics of selection groups and options.
inline constexpr const char* AVMediaCharacteristicAudible = "public.audible";
inline constexpr const char* AVMediaCharacteristicLegible = "public.legible";
inline constexpr const char* AVMediaCharacteristicVisual = "public.visual";

// Media types of tracks and selection options.
inline constexpr const char* AVMediaTypeVideo = "vide";
inline constexpr const char* AVMediaTypeAudio = "soun";
inline constexpr const char* AVMediaTypeSubtitle = "sbtl";
inline constexpr const char* AVMediaTypeClosedCaption = "clcp";
inline constexpr const char* AVMediaTypeText = "text";

// The common metadata key of an option's title.
inline constexpr const char* AVMetadataCommonKeyTitle = "title";

// Notifications a player item posts, with the item as the object.
inline constexpr const char* AVPlayerItemFailedToPlayToEndTimeNotification =
    "AVPlayerItemFailedToPlayToEndTimeNotification";
inline constexpr const char* AVPlayerItemFailedToPlayToEndTimeErrorKey = "AVPlayerItemFailedToPlayToEndTimeErrorKey";
inline constexpr const char* AVPlayerItemPlaybackStalledNotification = "AVPlayerItemPlaybackStalledNotification";

// Why a player with a non-zero rate is not playing.
inline constexpr const char* AVPlayerWaitingToMinimizeStallsReason = "AVPlayerWaitingToMinimizeStallsReason";
inline constexpr const char* AVPlayerWaitingWhileEvaluatingBufferingRateReason =
    "AVPlayerWaitingWhileEvaluatingBufferingRateReason";
inline constexpr const char* AVPlayerWaitingWithNoItemToPlayReason = "AVPlayerWaitingWithNoItemToPlayReason";

// How a player layer fits the picture into its bounds.
inline constexpr const char* AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
inline constexpr const char* AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
inline constexpr const char* AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

// The native player's error domain and the code of its generic failure.
inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
inline constexpr long AVErrorUnknown = -11800;

// The system volume: the notification the hardware volume keys make, with
// the new output level (0 to 1) under the parameter key.
inline constexpr const char* AVSystemController_SystemVolumeDidChangeNotification =
    "AVSystemController_SystemVolumeDidChangeNotification";
inline constexpr const char* AVSystemController_AudioVolumeNotificationParameter =
    "AVSystemController_AudioVolumeNotificationParameter";
inline constexpr const char* AVSystemController_AudioVolumeChangeReasonNotificationParameter =
    "AVSystemController_AudioVolumeChangeReasonNotificationParameter";

}  // namespace platform::media
