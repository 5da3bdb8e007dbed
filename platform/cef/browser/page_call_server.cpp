#include "cef/browser/page_call_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <glib-unix.h>

#include <cerrno>
#include <string>
#include <thread>

#include "cef/call_channel.h"
#include "cef/cef_task.h"

namespace cef_internal {

struct PageCallServer::State {
  State(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, int fd, std::uint64_t commit)
      : browser(std::move(browser)),
        client(std::move(client)),
        fd(fd),
        commit(commit),
        page(this->browser->GetPageNumber()) {}
  ~State() { close(fd); }
  const CefRefPtr<CefBrowser> browser;
  const CefRefPtr<CefClient> client;
  const int fd;
  const std::uint64_t commit;  // the view's commits when the channel came
  const int page;              // the page the channel is of (CefBrowser::GetPageNumber)
};

namespace {

bool ReadWhole(int fd, char* into, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteWhole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL: a page that went is an ended socket, not the end of the process.
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The payload of the next frame; false when the socket ended or what came
// is no frame.
bool ReadFrame(int fd, std::string* payload) {
  std::uint32_t length = 0;
  if (!ReadWhole(fd, reinterpret_cast<char*>(&length), sizeof length) || length > kMaxFrameBytes) return false;
  payload->resize(length);
  return ReadWhole(fd, payload->data(), length);
}

}  // namespace

PageCallServer::PageCallServer(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client, int fd, std::uint64_t commit)
    : state_(std::make_shared<State>(std::move(browser), std::move(client), fd, commit)) {
  // The thread waits in its reads and writes.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  watch_ = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &PageCallServer::OnFirstCall, this);
}

PageCallServer::~PageCallServer() {
  if (watch_) g_source_remove(watch_);
  // Wakes the thread from its read (or its answer's write) with the end.
  shutdown(state_->fd, SHUT_RDWR);
}

gboolean PageCallServer::OnFirstCall(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PageCallServer*>(data);
  self->watch_ = 0;
  std::thread(Run, self->state_).detach();
  return G_SOURCE_REMOVE;
}

void PageCallServer::Run(std::shared_ptr<State> state) {
  std::string payload;
  while (ReadFrame(state->fd, &payload)) {
    FrameKind kind = FrameKind::kMessage;
    CefRefPtr<CefProcessMessage> call = DecodeFramePayload(payload.data(), payload.size(), &kind);
    // The socket carries calls alone: anything else ends it, as a frame out
    // of place ends a channel.
    if (!call || kind != FrameKind::kCall) break;
    CefRefPtr<CefProcessMessage> answer;
    // A page whose web process went has nobody to answer; its channel
    // ended with it.
    if (state->browser->GetPageNumber() == state->page) {
      // Judged by the document the view committed last, and refused on the
      // channel of a document before it, as the page's messages are on TID_UI.
      CefBrowser::Commit commit = state->browser->GetLastCommit();
      const CefCallingDocument document{std::move(commit.url), commit.number != state->commit};
      if (state->client && state->client->OnSyncProcessMessageArrived(state->browser, document, call)) {
        answer = state->client->OnSyncProcessMessageReceived(state->browser, call);
      }
    }
    std::string frame = answer ? EncodeFrame(FrameKind::kAnswer, *answer) : std::string();
    // The page waits for an answer whatever happened: one too large for a
    // frame is no answer.
    if (frame.empty()) frame = EncodeFrame(FrameKind::kAnswer, *CefProcessMessage::Create(kNoAnswer));
    if (!WriteWhole(state->fd, frame)) break;
  }
  // The page's call waiting on a socket that ended reads its end.
  shutdown(state->fd, SHUT_RDWR);
  // The browser and its client live on TID_UI, and this may be the last
  // reference to either: they are let go there. Once that loop has ended
  // (the process is going) they are left to the process's end, never torn
  // down here under the exit.
  auto* held = new std::shared_ptr<State>(std::move(state));
  CefPostTask(TID_UI, [held] { delete held; });
}

}  // namespace cef_internal
