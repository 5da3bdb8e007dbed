#pragma once
// The page that the browser benchmarks load: a plain document of the kind
// the bank's front end shows (a title, styled text, a table and a script),
// the same for the layer's client and the bare WebKit one.
#include <string>

namespace bench {

std::string BenchPageHtml();

}  // namespace bench
