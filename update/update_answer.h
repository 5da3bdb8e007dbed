#pragma once
// The update service's answer: a JSON object with _Return ("000000" for
// success), _RejMessage and List, an array of offers whose members are read
// as text.
#include <string>
#include <vector>

struct UpdateOffer {
  std::wstring vType, url, version, profile, forceUpgrade, sha1digest;
};

struct UpdateAnswer {
  enum class Kind {
    NotJson,   // not a JSON object, or a List that is not an array of objects
    Rejected,  // _Return is not "000000"
    Accepted,
  };
  Kind kind = Kind::NotJson;
  std::wstring rejMessage;
  std::vector<UpdateOffer> list;  // in the service's order
};

// The key "list" (in quotes) is read as "List". A member that is a string
// reads as it stands, null or missing as "", a boolean as "true"/"false", a
// number as its text; an array or object where text belongs makes the
// answer NotJson.
UpdateAnswer ParseUpdateAnswer(const std::wstring& response);

// The text after the last "/" of a download address.
std::wstring FileNameOfUrl(const std::wstring& url);
