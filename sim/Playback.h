// The simulated middleware's media signing: a stream address that must be
// signed ("signOauth") answers a request signed with an access token with
// the address to play and its expiry. Tests set how long a signature lives.
#pragma once

namespace lumidor::sim {

// Seconds from signing to expiry (3600 unless set).
void setSignatureLifetime(int seconds);
int signatureLifetime();

}  // namespace lumidor::sim
