// The update service's answer, as its POST hands it on (the body's UTF-8 as
// text): both the client's and the offline package's checks read it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/string_convert.h"
#include "update/update_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring response = Utf8ToWString(std::string(reinterpret_cast<const char*>(data), size));
  const UpdateAnswer answer = ParseUpdateAnswer(response);
  // Every offer is an object of the text: at least "{}" each.
  if (answer.list.size() > size / 2) std::abort();
  if (answer.kind != UpdateAnswer::Kind::Accepted && !answer.list.empty()) std::abort();
  for (const UpdateOffer& offer : answer.list) (void)FileNameOfUrl(offer.url);
  return 0;
}
