#pragma once
// The generated error pages, kept in memory until the browser fetches them
// from the error pages' host: each under a path of its own that no page can
// guess, so only the frame the client sent there gets it. The newest pages
// are kept (a frame that goes back to one finds it); older ones are
// forgotten and then answered "not found". Any thread.
#include <optional>
#include <string>

// Keeps `html` and returns the address the frame loads it from.
std::string StoreErrorPage(std::string html);

// The page kept under `path` ("/page/<id>"), if any.
std::optional<std::string> FindErrorPage(const std::string& path);

// True when `url` is the address of a generated error page (one of ours,
// kept or not).
bool IsErrorPageUrl(const std::string& url);
