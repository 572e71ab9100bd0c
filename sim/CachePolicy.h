// How long the middleware lets a client keep each of its answers, as a real
// middleware of this kind sends it with every read.
#pragma once

#include <string>

namespace lumidor::sim {

// The Cache-Control max-age, in seconds, of a GET route by its name
// ("CHANNELS_LIST_URL", "CONTENT_INFO_URL/{infoId}"):
// - lists a region shares (channels, guide days, categories, films, store
//   categories, the public subscriptions) stay fresh as long as the app's own
//   caches keep them;
// - what a profile owns or changes by acting (its profile, devices,
//   recordings, favourites, purchases) is 0: kept, but asked again with its validators every time, so a
//   purchase or a new reminder shows at once while an unchanged list costs a 304;
// - kNoStore for the profile's lists the app keeps in caches of its own and
//   takes only as a full answer (reminders, bookmarks, TV recommendations,
//   the profile's channel settings, mosaics) and the theme package, which the
//   app keeps unpacked with its own date, and the PIN check, whose address
//   holds the PIN: "no-store", so nothing stored is ever served or
//   revalidated in their place; an error answer to any read is "no-store" too;
// - -1 where this table says nothing: the sign-in steps, and routes at
//   literal paths (pictures, streams, signing), which answer their own headers.
constexpr int kNoStore = -2;
int endpointMaxAge(const std::string& routeName);

}  // namespace lumidor::sim
