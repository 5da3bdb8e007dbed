#pragma once
// A loopback HTTP or HTTPS server for tests, with scripted answers per path.
// HTTPS uses a certificate issued at start by a CA made for this server
// (CaFile() trusts it), or an expired, self-signed or wrong-host one.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_pki.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace testing_support {

class TestServer {
 public:
  enum class Scheme { Http, Https };

  struct Options {
    Scheme scheme = Scheme::Https;
    LeafOptions certificate;  // hosts, expired, self-signed
  };

  // One scripted answer.
  struct Reply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType = "text/plain";
    std::string body;
    bool chunked = false;  // no Content-Length, sent in chunks
    std::size_t chunkSize = 16384;
    std::chrono::milliseconds delayBeforeHeaders{0};
    std::chrono::milliseconds delayBetweenChunks{0};
    bool stallAfterFirstChunk = false;  // sends one chunk, then nothing until the server stops
  };

  // What the server received.
  struct Request {
    std::string method;
    std::string path;  // with the query
    std::multimap<std::string, std::string> headers;
    std::string body;
  };

  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TestServer();
  explicit TestServer(Options options);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int Port() const { return port_; }
  // "https://127.0.0.1:<port>" (or http://); `host` replaces the address.
  std::string BaseUrl(const std::string& host = "127.0.0.1") const;
  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;
  // The CA file that verifies this server's certificate (HTTPS only).
  const std::string& CaFile() const { return pki_.CaFile(); }
  const TestPki& Pki() const { return pki_; }

  // Scripted answer for a method ("GET", "POST", ...) and an exact path.
  void Set(const std::string& method, const std::string& path, Reply reply);
  // A handler of one's own for a method and an exact path.
  void SetHandler(const std::string& method, const std::string& path, Handler handler);

  // Every answer stalled after its first chunk ends now, and none stalls
  // from now on (as when the server stops).
  void ReleaseStalls() { stopping_ = true; }

  std::vector<Request> Requests() const;
  void ClearRequests();

 private:
  void Dispatch(const httplib::Request& request, httplib::Response& response);
  void Answer(const Reply& reply, httplib::Response& response);

  TempDir dir_;
  TestPki pki_;
  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  std::vector<Request> requests_;
};

}  // namespace testing_support
