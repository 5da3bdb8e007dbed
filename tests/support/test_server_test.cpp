// The test server itself: scripted answers and the certificates it presents.
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace testing_support {
namespace {

TEST(TestServerTest, ServesScriptedAnswersOverVerifiedTls) {
  TestServer server;
  server.Set("GET", "/hello", {.status = 201, .headers = {{"X-Test", "1"}}, .body = "hi"});
  server.Set("GET", "/chunked", {.body = std::string(50000, 'c'), .chunked = true, .chunkSize = 1000});
  httplib::SSLClient client("127.0.0.1", server.Port());
  client.set_ca_cert_path(server.CaFile().c_str());
  client.enable_server_certificate_verification(true);
  // The query is kept in the recorded path, while routing still uses "/hello".
  auto hello = client.Get("/hello?x=1");
  ASSERT_TRUE(hello) << httplib::to_string(hello.error());
  EXPECT_EQ(hello->status, 201);
  EXPECT_EQ(hello->body, "hi");
  EXPECT_EQ(hello->get_header_value("X-Test"), "1");
  auto chunked = client.Get("/chunked");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->body.size(), 50000u);
  // The response is chunked, so it carries no Content-Length, and its 50 chunks of 1000 bytes
  // reassemble to 50000 bytes.
  EXPECT_FALSE(chunked->has_header("Content-Length"));
  EXPECT_EQ(client.Get("/missing")->status, 404);
  const auto requests = server.Requests();
  // Three requests are recorded, because the 404 for "/missing" is recorded too.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/hello?x=1");
}

TEST(TestServerTest, BadCertificatesFailVerification) {
  struct Case {
    const char* name;
    LeafOptions certificate;
  } cases[] = {
      {"self-signed", {.selfSigned = true}},
      {"expired", {.expired = true}},
      {"wrong host", {.hosts = {"other.example.test"}}},
  };
  for (const Case& c : cases) {
    // Each case has its own server, and so its own CA, which the client trusts; the certificate
    // still fails on being self-signed, expired or issued for another host.
    TestServer server({.scheme = TestServer::Scheme::Https, .certificate = c.certificate});
    server.Set("GET", "/", {.body = "x"});
    httplib::SSLClient client("127.0.0.1", server.Port());
    client.set_ca_cert_path(server.CaFile().c_str());
    client.enable_server_certificate_verification(true);
    EXPECT_FALSE(client.Get("/")) << c.name;
  }
}

TEST(TestServerTest, PlainHttpAndAStalledBodyEndWithTheServer) {
  auto server = std::make_unique<TestServer>(TestServer::Options{.scheme = TestServer::Scheme::Http});
  server->Set("GET", "/stall", {.body = std::string(4096, 's'), .chunkSize = 100, .stallAfterFirstChunk = true});
  httplib::Client client("127.0.0.1", server->Port());
  // A 300 ms read timeout (0 s plus 300000 µs): only the first 100-byte chunk arrives, so Get
  // fails.
  client.set_read_timeout(0, 300000);
  auto result = client.Get("/stall");
  EXPECT_FALSE(result);  // the read times out
  // The destructor raises `stopping_`, so the stalled provider returns and the listener thread
  // joins.
  server.reset();        // and the server still stops
}

}  // namespace
}  // namespace testing_support
