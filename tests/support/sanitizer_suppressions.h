#pragma once
// What the sanitizer builds of the tests leave alone: reports that belong to
// the system libraries, never to our code.
#include <string>

namespace testing_support {

// Under a sanitizer, writes the test process's suppressions into <folder>
// and points the sanitizer options of every program the tests start (the
// client, the demo server) at them, so a child answers for the same things
// only. Does nothing in a plain build.
void PassSanitizerSuppressionsToChildren(const std::string& folder);

}  // namespace testing_support
