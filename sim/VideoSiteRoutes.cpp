// A stand-in of the public video site's data interface, so the app's video
// search never leaves the machine: GET /youtube/v3/search with `key`,
// `type=video`, `part` holding "id" and "snippet", and `q`, answered in the
// site's form ({"items":[{"id":{"videoId"},"snippet":{"title",
// "description","thumbnails":{"medium":{"url"}}}}],"nextPageToken",
// "pageInfo"}) over data/videos.json; a video matches when every word of the
// query is in its title or description (without case). Paging by
// `maxResults` (1 to 50, 5 when absent) and `pageToken`. A missing key is
// the site's 400 error form; faults set on the path give its other errors.
// GET /watch?v=ID is the video's page.
#include "sim/Middleware.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumidor::sim {

namespace {

using nlohmann::json;

// A folder without the file gives an empty list, so the routes still install and a search finds
// nothing. A file that is there but is not valid JSON throws from parse, and so out of
// installVideoSiteRoutes.
json videoSiteList(const std::string& dataDir) {
  std::ifstream in(std::filesystem::path(dataDir) / "videos.json");
  if (!in) return json::array();
  return json::parse(in);
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a plain char can hold.
std::string videoSiteLowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The site's error form.
Response videoSiteError(int status, const std::string& reason, const std::string& message) {
  // json::array keeps "errors" a list with one object in it; a bare brace list of pairs would
  // become an object instead.
  return Response::json({{"error",
                          {{"code", status},
                           {"message", message},
                           {"errors", json::array({{{"message", message}, {"domain", "global"}, {"reason", reason}}})}}}},
                        status);
}

json videoSiteItem(const json& video, const std::string& server) {
  std::string thumbnail = video.value("thumbnail", "");
  // rfind from position 0 tests the start only, and 8 is the length of "{server}".
  // "{server}/a.png" becomes the server's address followed by "/a.png"; other texts pass
  // unchanged.
  if (thumbnail.rfind("{server}", 0) == 0) thumbnail = server + thumbnail.substr(8);
  return {{"kind", "youtube#searchResult"},
          {"id", {{"kind", "youtube#video"}, {"videoId", video.value("id", "")}}},
          {"snippet",
           {{"title", video.value("title", "")},
            {"description", video.value("description", "")},
            {"channelTitle", "Lumidor Stand-in"},
            {"thumbnails",
             {{"default", {{"url", thumbnail}, {"width", 120}, {"height", 90}}},
              {"medium", {{"url", thumbnail}, {"width", 320}, {"height", 180}}}}}}}};
}

}  // namespace

// The list is read once, here, and both handlers share it read-only through the shared_ptr, so it
// lives as long as they do. A later change to the file is not seen.
void installVideoSiteRoutes(Middleware& sim) {
  auto videos = std::make_shared<const json>(videoSiteList(sim.dataDir()));
  const RouteOptions open{Auth::None, false};

  sim.addRoute(
      "GET", "/youtube/v3/search",
      [videos](const Request& r) {
        // The checks answer at the first failure, in the order key, part, type, maxResults,
        // pageToken.
        if (r.param("key").empty()) {
          return videoSiteError(400, "badRequest", "API key not valid. Please pass a valid API key.");
        }
        const std::string part = r.param("part");
        if (part.find("snippet") == std::string::npos || part.find("id") == std::string::npos) {
          return videoSiteError(400, "invalidPart", "part must hold id and snippet");
        }
        if (r.hasParam("type") && r.param("type") != "video") {
          return videoSiteError(400, "invalidType", "Only videos are served here");
        }
        int perPage = 5;
        if (r.hasParam("maxResults")) {
          try {
            perPage = std::stoi(r.param("maxResults"));
          } catch (...) {
            // stoi throws for a text that is no number or too large; 0 then fails the range check
            // below, so "abc" and "0" get the same 400.
            perPage = 0;
          }
          if (perPage < 1 || perPage > 50) return videoSiteError(400, "invalidValue", "maxResults goes from 1 to 50");
        }
        std::size_t offset = 0;
        if (r.hasParam("pageToken")) {
          const std::string token = r.param("pageToken");
          // A token is "p" and the index of the first item wanted, as written at the end of the
          // search: "p10" starts at the eleventh match. "p", "10" and "p-1" are refused.
          if (token.size() < 2 || token[0] != 'p' ||
              !std::all_of(token.begin() + 1, token.end(), [](unsigned char c) { return std::isdigit(c); })) {
            return videoSiteError(400, "invalidPageToken", "The page token is not valid");
          }
          offset = std::stoul(token.substr(1));
        }

        std::vector<std::string> words;
        std::istringstream in(videoSiteLowered(r.param("q")));
        // An empty query gives no words, and all_of over no words is true, so the whole list
        // matches.
        for (std::string word; in >> word;) words.push_back(word);
        std::vector<const json*> found;
        for (const json& video : *videos) {
          // The space keeps a word from matching across the end of the title and the start of the
          // description. Words match as parts of the text, so "cat" also finds "concatenate".
          const std::string text = videoSiteLowered(video.value("title", "") + " " + video.value("description", ""));
          if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; })) {
            // The pointers stay good because the shared list is const and is never resized.
            found.push_back(&video);
          }
        }
        json items = json::array();
        // With 12 matches and 5 a page, offset 5 gives items 5 to 9 and the token "p10"; offset 10
        // gives items 10 and 11 and no token, since 15 is not below 12. An offset past the end
        // gives an empty page, not an error.
        for (std::size_t i = offset; i < found.size() && i < offset + static_cast<std::size_t>(perPage); ++i) {
          items.push_back(videoSiteItem(*found[i], r.server));
        }
        json answer = {{"kind", "youtube#searchListResponse"},
                       {"pageInfo", {{"totalResults", found.size()}, {"resultsPerPage", perPage}}},
                       {"items", std::move(items)}};
        if (offset + static_cast<std::size_t>(perPage) < found.size()) {
          answer["nextPageToken"] = "p" + std::to_string(offset + static_cast<std::size_t>(perPage));
        }
        // As the real site answers: never kept past the moment.
        Response response = Response::json(answer);
        response.headers.emplace_back("Cache-Control", "private, max-age=0, must-revalidate, no-transform");
        return response;
      },
      open);

  sim.addRoute(
      "GET", "/watch",
      [videos](const Request& r) {
        const std::string id = r.param("v");
        for (const json& video : *videos) {
          if (video.value("id", "") == id) {
            return Response::text("<html><body><h1>" + video.value("title", "") + "</h1></body></html>",
                                  "text/html; charset=utf-8");
          }
        }
        // An unknown id still gets a page to read, with status 404.
        return Response::text("<html><body>This video isn't available.</body></html>", "text/html; charset=utf-8", 404);
      },
      open);
}

}  // namespace lumidor::sim
