#pragma once
// A page answer of the loopback test server for the browser-layer tests.
#include <string>

#include "support/test_server.h"

namespace cef_test {

inline testing_support::TestServer::Reply Html(const std::string& body) {
  testing_support::TestServer::Reply reply;
  reply.contentType = "text/html";
  reply.body = body;
  // WebKit keeps idle connections open, which would hold the server's
  // shutdown for its keep-alive time.
  reply.headers = {{"Connection", "close"}};
  return reply;
}

}  // namespace cef_test
