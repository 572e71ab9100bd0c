// Each group of middleware endpoints installs its routes here; Middleware's
// constructor calls every installer. A new group adds a function and a call.
#pragma once

namespace lumidor::sim {

class Middleware;

void installOAuthRoutes(Middleware& sim);
void installConfigurationRoutes(Middleware& sim);
void installProfileRoutes(Middleware& sim);
void installDeviceRoutes(Middleware& sim);
void installImageRoutes(Middleware& sim);
void installServiceRoutes(Middleware& sim);
void installPushRoutes(Middleware& sim);
void installChannelRoutes(Middleware& sim);
void installGuideRoutes(Middleware& sim);
void installRecordingRoutes(Middleware& sim);
void installFilmRoutes(Middleware& sim);
void installStoreRoutes(Middleware& sim);
void installNoticeRoutes(Middleware& sim);
void installPipelineRoutes(Middleware& sim);
void installPlaybackRoutes(Middleware& sim);
void installStreamRoutes(Middleware& sim);
void installVideoSiteRoutes(Middleware& sim);

}  // namespace lumidor::sim
