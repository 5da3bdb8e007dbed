#include "support/test_server.h"

#include <httplib.h>

#include <stdexcept>

namespace testing_support {

TestServer::TestServer() : TestServer(Options{}) {}

// `pki_` is built from `dir_.path()`, which works only because `dir_` is declared before `pki_`
// and members are initialised in declaration order.
TestServer::TestServer(Options options) : pki_(dir_.path()), options_(std::move(options)) {
  if (options_.scheme == Scheme::Https) {
    Leaf leaf = pki_.Issue(options_.certificate);
    server_ = std::make_unique<httplib::SSLServer>(leaf.cert.get(), leaf.key.get());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  // For the TLS server this is false when the issued certificate or key could not be loaded.
  if (!server_->is_valid()) throw std::runtime_error("test server: invalid TLS set-up");
  // Handlers are looked up at request time, so calls to Set made after construction still take
  // effect.
  const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
    Dispatch(request, response);
  };
  // httplib routes by verb, so the catch-all pattern is registered once for each verb served.
  server_->Get(".*", dispatch);
  server_->Post(".*", dispatch);
  server_->Put(".*", dispatch);
  server_->Delete(".*", dispatch);
  server_->Options(".*", dispatch);
  server_->Patch(".*", dispatch);
  // httplib writes a response's head and its body separately; with Nagle's
  // algorithm the body then waits for the client's delayed ACK of the head
  // (about 40 ms a response on loopback).
  server_->set_tcp_nodelay(true);
  // Lets one kept-alive connection carry up to 1000 requests before the server closes it.
  server_->set_keep_alive_max_count(1000);
  // Browsers keep idle connections open; a short idle time lets the server stop quickly.
  server_->set_keep_alive_timeout(1);
  // Binding before listening makes `port_` known when the constructor returns, so Port() and the
  // URL builders work at once.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind");
  // listen_after_bind blocks until stop(); the loop below holds the constructor back until
  // requests can be accepted.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  // Raised before stop so a stalled provider's wait loop in Answer ends and its worker can finish
  // before the join.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestServer::BaseUrl(const std::string& host) const {
  return (options_.scheme == Scheme::Https ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

std::string TestServer::Url(const std::string& path, const std::string& host) const { return BaseUrl(host) + path; }

void TestServer::Set(const std::string& method, const std::string& path, Reply reply) {
  // The reply is moved into the handler, which owns that copy for as long as the handler stays
  // registered.
  SetHandler(method, path, [this, reply = std::move(reply)](const httplib::Request&, httplib::Response& response) {
    Answer(reply, response);
  });
}

void TestServer::SetHandler(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // A second call for the same method and path replaces the earlier handler.
  handlers_[{method, path}] = std::move(handler);
}

std::vector<TestServer::Request> TestServer::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while server threads keep appending.
  return requests_;
}

void TestServer::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void TestServer::Dispatch(const httplib::Request& request, httplib::Response& response) {
  // For "/hello?x=1", httplib gives path "/hello" and params {x: 1}, which are joined back into
  // "/hello?x=1"; `params` is a multimap, so keys come out sorted rather than in the order sent.
  std::string target = request.path;
  if (!request.params.empty()) {
    // httplib splits the query off; keep the whole target for the record.
    std::string query;
    for (const auto& [key, value] : request.params) query += (query.empty() ? "?" : "&") + key + "=" + value;
    target += query;
  }
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    Request record{request.method, target, {}, request.body};
    for (const auto& [key, value] : request.headers) record.headers.emplace(key, value);
    requests_.push_back(std::move(record));
    // Matching uses the path without its query, so a handler set for "/hello" also answers
    // "/hello?x=1".
    const auto it = handlers_.find({request.method, request.path});
    // The handler is copied out so it runs after the lock is released, and a slow or stalled
    // handler does not block recording, Set or Requests.
    if (it != handlers_.end()) handler = it->second;
  }
  if (handler) {
    handler(request, response);
  } else {
    // Unmatched requests are still recorded above before they get the 404.
    response.status = 404;
    response.set_content("not found", "text/plain");
  }
}

void TestServer::Answer(const Reply& reply, httplib::Response& response) {
  // Sleeping on the worker thread before the status is set delays the whole head of the response.
  if (reply.delayBeforeHeaders.count() > 0) std::this_thread::sleep_for(reply.delayBeforeHeaders);
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  // With no chunking, delay or stall, the body goes out at once with its Content-Length.
  if (!reply.chunked && !reply.stallAfterFirstChunk && reply.delayBetweenChunks.count() == 0) {
    response.set_content(reply.body, reply.contentType);
    return;
  }
  // The provider runs after Dispatch has returned and its copy of the handler is gone, so the
  // reply is captured by value.
  auto send = [this, reply](std::size_t offset, httplib::DataSink& sink) {
    // An empty body ends the response on the first call.
    if (offset >= reply.body.size()) {
      sink.done();
      return true;
    }
    // The chunk at offset 0 goes out; on the next call the provider waits for `stopping_` and
    // returns false, which aborts the response.
    if (offset > 0 && reply.stallAfterFirstChunk) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return false;
    }
    if (offset > 0 && reply.delayBetweenChunks.count() > 0) std::this_thread::sleep_for(reply.delayBetweenChunks);
    // A 4096-byte body with chunkSize 100 gives 40 writes of 100 bytes and a last write of 96.
    const std::size_t size = std::min(reply.chunkSize, reply.body.size() - offset);
    return sink.write(reply.body.data() + offset, size);
  };
  if (reply.chunked) {
    // Chunked transfer sends no Content-Length.
    response.set_chunked_content_provider(reply.contentType, send);
  } else {
    // A Content-Length of the full body size is announced, but the delays and the stall in `send`
    // still apply; the provider's length argument is ignored.
    response.set_content_provider(
        reply.body.size(), reply.contentType,
        [send](std::size_t offset, std::size_t, httplib::DataSink& sink) { return send(offset, sink); });
  }
}

}  // namespace testing_support
