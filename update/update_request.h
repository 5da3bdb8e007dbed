#pragma once
// The request body every caller posts to the update service, and the cookie
// header its later requests carry.
#include <string>

// The JSON object of string members terminalID (the machine fingerprint),
// channel and version, where each "name=value" piece of the update URL's
// query sets (or replaces) the member of that name; written compactly with
// the members sorted and one trailing line feed. Always 1.
int MakeRequestJson(std::wstring& out);
// The same for a given update URL (the one above takes the effective one).
std::wstring MakeRequestJsonFor(const std::wstring& updateUrl);

// "name=value;" pairs of the start-up report's answer; the Cookie header of
// every later update request. Set once by the main window at start-up; any
// thread may read it.
void SetUpdateCookie(const std::wstring& cookieHeader);
std::wstring GetUpdateCookie();
