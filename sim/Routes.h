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

}  // namespace lumidor::sim
