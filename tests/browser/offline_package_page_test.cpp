// The offline package served in real pages through the browser layer's
// proxy: packages the test makes and signs with a key of its own, the
// front end's server and the update service on a loopback HTTPS server.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "browser/cef_browser_event_handler.h"
#include "browser/offline_package.h"
#include "browser/package_provider.h"
#include "cef/request/cef_resource_manager.h"
#include "cef/runtime.h"
#include "core/logger.h"
#include "platform/cef/browser_fixture.h"
#include "platform/cef/html_reply.h"
#include "support/client_exe_folder.h"
#include "support/temp_dir.h"
#include "support/test_package.h"
#include "support/test_server.h"
#include "update/package_update.h"
#include "win32/code_page.h"

namespace {

using cef_test::Evaluate;
using cef_test::WaitUntil;
using testing_support::PackageSpec;
using testing_support::TestServer;

const std::string kHost = "front.example.test";
const std::string kBase = "https://" + kHost + "/view-rire/";
constexpr char kQueryPath[] = "/gw/Query.json";

// A PNG of 2 x 3 pixels.
std::string Png() {
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 3);
  gdk_pixbuf_fill(picture, 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(picture, &buffer, &size, "png", nullptr, nullptr);
  std::string bytes(buffer ? buffer : "", size);
  g_free(buffer);
  g_object_unref(picture);
  return bytes;
}

// A client whose requests go to a resource manager of its own, as the
// client's do.
class ManagedClient : public cef_test::RecordingClient {
 public:
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override {
    return manager->OnBeforeResourceLoad(browser, frame, request, callback);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    return manager->GetResourceHandler(browser, frame, request);
  }
  CefRefPtr<CefResourceManager> manager{new CefResourceManager()};
};

// The recording client whose resources are the client's own.
class ClientResources : public cef_test::RecordingClient {
 public:
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override {
    return client_->OnBeforeResourceLoad(browser, frame, request, callback);
  }
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override {
    return client_->GetResourceHandler(browser, frame, request);
  }

 private:
  CefRefPtr<CCefBrowserEventHandler> client_{new CCefBrowserEventHandler(nullptr)};
};

class OfflinePackagePageTest : public cef_test::BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ASSERT_TRUE(cef_add_trusted_ca_file(server_.CaFile()));
    cef_internal::Runtime::Get()->Proxy()->MapUpstream(kHost, 443, "127.0.0.1", server_.Port());
  }

  // The shipped Set.ini: the package key, the front end, and the update
  // service when asked for.
  void Ship(bool withService, const std::string& more = "") {
    exe_.reset();
    exe_.emplace(signer_.ShippedSettings() + "[InterceptAddress]\nUrl=" + kBase +
                 "\n[Network]\nCaBundle=" + server_.CaFile() + "\n" +
                 (withService ? "[UpdateSite]\nUrl=" + server_.Url(kQueryPath) + "\n" : std::string()) + more);
  }
  // A client of its own with a package of its own at `path`.
  CefRefPtr<ManagedClient> NewClient(const std::wstring& path, bool update) {
    package_ = std::make_shared<COfflinePackage>(path, update ? COfflinePackage::Updater(Updata_H5_7Z) : nullptr);
    CefRefPtr<ManagedClient> client(new ManagedClient());
    SetupH5ResourceManager(client->manager, package_);
    client_ = client;
    return client;
  }
  // The server's own copy of a front-end file.
  void ServeFromNetwork(const std::string& path, const std::string& body, const std::string& type) {
    TestServer::Reply reply = cef_test::Html(body);
    reply.contentType = type;
    server_.Set("GET", "/view-rire/" + path, reply);
  }
  std::vector<std::string> NetworkPaths() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.Requests()) {
      if (request.method == "GET") paths.push_back(request.path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  CefRefPtr<CefBrowser> Open(const std::string& url) {
    CefRefPtr<CefBrowser> browser = Create(url);
    EXPECT_TRUE(WaitForLoadEnd());
    return browser;
  }
  // Status, the given response header and the body of a synchronous XHR.
  static std::string Xhr(CefRefPtr<CefBrowser> browser, const std::string& url, const std::string& header,
                         const std::string& range = "") {
    return Evaluate(browser, "(function(){var x=new XMLHttpRequest();x.open('GET','" + url + "',false);" +
                                 (range.empty() ? "" : "x.setRequestHeader('Range','" + range + "');") +
                                 "x.send();return x.status+'|'+(x.getResponseHeader('" + header +
                                 "')||'')+'|'+x.responseText;})()");
  }

  testing_support::PackageSigner signer_;
  TestServer server_{TestServer::Options{.certificate = {.hosts = {kHost, "127.0.0.1"}}}};
  std::optional<testing_support::ClientExeFolder> exe_;
  std::shared_ptr<COfflinePackage> package_;
};

// A front end whose page, script, style sheet, pictures and font come from
// the package, one file at a time, with their types; a file whose bytes
// differ from its digest and one the package lacks come from the server.
TEST_F(OfflinePackagePageTest, ServesThePackageFileByFileThroughTheClient) {
  Ship(false);
  PackageSpec spec;
  spec.version = "3.2.1.0";
  spec.files = {
      {"index.html",
       "<!DOCTYPE html><title>packaged</title><link rel='stylesheet' href='css/site.css'>"
       "<script src='js/app.js'></script><script src='js/changed.js'></script><script src='js/missing.js'></script>"
       "<img id='png' src='img/logo.png'><img id='svg' src='img/mark.svg'>"},
      {"js/app.js", "window.fromPackage = 'yes';"},
      {"js/changed.js", "window.changed = 'package';"},
      {"css/site.css", "body { color: rgb(1, 2, 3); }"},
      {"img/logo.png", Png()},
      {"img/mark.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='5' height='4'></svg>"},
      {"fonts/face.woff2", "wOF2 not a real font"},
      {"data/list.json", "{\"n\":1}"},
  };
  spec.listedDigests = {{"js/changed.js", testing_support::Md5Hex("window.changed = 'other';")}};
  spec.listedOnly = {"js/missing.js"};
  testing_support::WritePackage(win32::NativePath(GetH5PackagePath()), spec, signer_);
  ServeFromNetwork("js/changed.js", "window.changed = 'network';", "text/javascript");
  ServeFromNetwork("js/missing.js", "window.missing = 'network';", "text/javascript");

  client_ = new ClientResources();
  CefRefPtr<CefBrowser> browser = Open(kBase);
  EXPECT_EQ(client_->lastStatus, 200);
  EXPECT_EQ(Evaluate(browser, "document.title"), "packaged");
  EXPECT_EQ(Evaluate(browser, "window.fromPackage"), "yes");
  EXPECT_EQ(Evaluate(browser, "window.changed"), "network");
  EXPECT_EQ(Evaluate(browser, "window.missing"), "network");
  EXPECT_EQ(Evaluate(browser, "getComputedStyle(document.body).color"), "rgb(1, 2, 3)");
  ASSERT_TRUE(WaitUntil([&] {
    return Evaluate(browser,
                    "document.getElementById('png').naturalHeight + ',' + "
                    "document.getElementById('svg').naturalWidth") == "3,5";
  }));
  const std::pair<std::string, std::string> types[] = {
      {"index.html", "text/html"},
      {"js/app.js", "text/javascript"},
      {"css/site.css", "text/css"},
      {"img/logo.png", "image/png"},
      {"img/mark.svg", "image/svg+xml"},
      {"fonts/face.woff2", "font/woff2"},
      {"data/list.json", "application/json"},
  };
  for (const auto& [path, type] : types) {
    const std::string answer = Xhr(browser, kBase + path, "Content-Type");
    EXPECT_EQ(answer.substr(0, answer.find('|', 4) + 1), "200|" + type + "|") << path;
  }
  EXPECT_EQ(Xhr(browser, kBase + "data/list.json?x=1#f", "Content-Type").substr(0, 3), "404");  // not listed so
  EXPECT_EQ(NetworkPaths(), (std::vector<std::string>{"/view-rire/data/list.json?x=1", "/view-rire/js/changed.js",
                                                      "/view-rire/js/missing.js"}));
}

// A front-end address that holds an entry of the bypass list goes to the
// network as it is, though the package has the file; every other address is
// the resource manager's. The deployment's token is a shipped setting that
// replaces the built-in one.
// Loopback addresses bypass the proxy that answers from the package: a base
// there is never served from it, and the log says so once.
TEST_F(OfflinePackagePageTest, ALoopbackBaseIsSaidOnceInTheLog) {
  testing_support::TempDir logDir;
  InitLogger(logDir.wpath(), L"testlog_client", LOGDEBUG);
  exe_.reset();
  exe_.emplace(signer_.ShippedSettings() + "[InterceptAddress]\nUrl=http://127.0.0.1:9/view/|" + kBase + "\n");
  NewClient(GetH5PackagePath(), false);
  NewClient(GetH5PackagePath(), false);
  const std::string log = testing_support::ReadFile(win32::NativePath(g_pFilePolicy->GetCurrentFileName()));
  ShutdownLogger();
  std::size_t said = 0;
  for (std::size_t at = log.find("loopback host (127.0.0.1)"); at != std::string::npos;
       at = log.find("loopback host (127.0.0.1)", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 1u) << log;
  EXPECT_EQ(log.find("front.example.test): its pages"), std::string::npos) << log;
}

TEST_F(OfflinePackagePageTest, TheBypassListSkipsThePackageAndOtherAddressesDoNot) {
  Ship(false, "[ResourceFilter]\nToken=skipme\n");
  PackageSpec spec;
  spec.files = {{"index.html", "<title>packaged</title>"}};
  const char* const files[] = {"js/app.js", "js_test/app.js", "skipme.js", "qnrsahlo.js", "blob:.js"};
  for (const char* file : files) {
    spec.files.emplace_back(file, "package");
    ServeFromNetwork(file, "network", "text/plain");
  }
  testing_support::WritePackage(win32::NativePath(GetH5PackagePath()), spec, signer_);
  client_ = new ClientResources();
  CefRefPtr<CefBrowser> browser = Open(kBase);
  ASSERT_EQ(Evaluate(browser, "document.title"), "packaged");
  struct Case {
    const char* file;
    const char* from;
  };
  const Case cases[] = {
      {"js/app.js", "package"},   {"js_test/app.js", "network"},  // a test page's address, anywhere in it
      {"skipme.js", "network"},                                   // the deployment's token
      {"qnrsahlo.js", "package"},                                 // the built-in token, replaced by the setting
      {"blob:.js", "network"},                                    // "blob:" anywhere, not only at the start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Xhr(browser, kBase + c.file, "X-None"), std::string("200||") + c.from) << c.file;
  }
  EXPECT_EQ(NetworkPaths(),
            (std::vector<std::string>{"/view-rire/blob:.js", "/view-rire/js_test/app.js", "/view-rire/skipme.js"}));
}

TEST_F(OfflinePackagePageTest, RangesOfAPackageFile) {
  Ship(false);
  testing_support::TempDir dir;
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
  PackageSpec spec;
  spec.files = {{"index.html", "<title>r</title>"}, {"text.txt", text}};
  testing_support::WritePackage(dir.File("p.7z"), spec, signer_);
  NewClient(win32::Utf8ToWideLossy(dir.File("p.7z")), false);
  CefRefPtr<CefBrowser> browser = Open(kBase + "index.html");
  struct Case {
    const char* range;
    std::string answer;
  };
  const Case cases[] = {
      {"", "200||" + text},
      {"bytes=0-9", "206|bytes 0-9/100|" + text.substr(0, 10)},
      {"bytes=40-49", "206|bytes 40-49/100|" + text.substr(40, 10)},
      {"bytes=-5", "206|bytes 95-99/100|" + text.substr(95)},
      {"bytes=100-", "416|bytes */100|"},
      {"bytes=99999999999999999999999-", "416|bytes */100|"},
  };
  for (const Case& c : cases) EXPECT_EQ(Xhr(browser, "text.txt", "Content-Range", c.range), c.answer) << c.range;
  EXPECT_TRUE(NetworkPaths().empty());
}

// A package that fails its checks serves nothing; every file then comes from
// the server. One that fails its verification is deleted, one the archive
// reader cannot read is kept (the fault may be the reader's).
TEST_F(OfflinePackagePageTest, BrokenPackagesAreNeverServedAndRefusedOnesRemoved) {
  Ship(false);
  // The server answers the folder's address itself; the package's answer
  // for it would be its index.html.
  ServeFromNetwork("", "<title>network</title>", "text/html");
  testing_support::TempDir dir;
  PackageSpec good;
  good.files = {{"index.html", "<title>packaged</title>"}};
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> write;
    bool removed;
  };
  const Case cases[] = {
      {"bad signature",
       [&](const std::string& path) {
         PackageSpec spec = good;
         spec.badSignature = true;
         testing_support::WritePackage(path, spec, signer_);
       },
       true},
      {"digest file not JSON",
       [&](const std::string& path) {
         PackageSpec spec = good;
         spec.digestText = "index.html " + testing_support::Md5Hex("<title>packaged</title>");
         testing_support::WritePackage(path, spec, signer_);
       },
       true},
      {"truncated archive",
       [&](const std::string& path) {
         testing_support::WritePackage(path, good, signer_);
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("p" + std::to_string(++n) + ".7z");
    c.write(path);
    NewClient(win32::Utf8ToWideLossy(path), false);
    CefRefPtr<CefBrowser> browser = Open(kBase);
    EXPECT_EQ(Evaluate(browser, "document.title"), "network");
    EXPECT_TRUE(package_->WaitReady(5000));
    EXPECT_EQ(testing_support::FileExists(path), !c.removed);
  }
  // The same page from a good package, for contrast.
  const std::string path = dir.File("good.7z");
  testing_support::WritePackage(path, good, signer_);
  NewClient(win32::Utf8ToWideLossy(path), false);
  EXPECT_EQ(Evaluate(Open(kBase), "document.title"), "packaged");
}

// The update service offers a newer package: it is downloaded and the page
// comes from it; a corrupt offer leaves the package in use serving.
TEST_F(OfflinePackagePageTest, NewerPackageFromTheServiceIsUsedAndACorruptOneIsNot) {
  Ship(true);
  const std::wstring path = GetH5PackagePath();
  PackageSpec v1;
  v1.version = "1.0.0.0";
  v1.files = {{"index.html", "<title>one</title>"}};
  testing_support::WritePackage(win32::NativePath(path), v1, signer_);
  PackageSpec v2 = v1;
  v2.version = "2.0.0.0";
  v2.files = {{"index.html", "<title>two</title>"}};
  testing_support::TempDir dir;
  testing_support::WritePackage(dir.File("v2.7z"), v2, signer_);
  const std::string v2Bytes = testing_support::ReadFile(dir.File("v2.7z"));
  server_.Set("GET", "/dl/v2/pelwaRidor_app_view-rire.7z",
              {.contentType = "application/octet-stream", .body = v2Bytes});
  auto offer = [&](const std::string& url, const std::string& version) {
    server_.Set("POST", kQueryPath,
                {.contentType = "application/json",
                 .body = R"({"_Return":"000000","List":[{"vType":"ETheme","url":")" + server_.Url(url) +
                         R"(","version":")" + version + R"("}]})"});
  };
  offer("/dl/v2/pelwaRidor_app_view-rire.7z", "2.0.0.0");
  NewClient(path, true);
  EXPECT_EQ(Evaluate(Open(kBase), "document.title"), "two");
  EXPECT_EQ(package_->Version(), L"2.0.0.0");
  EXPECT_EQ(testing_support::ReadFile(win32::NativePath(path)), v2Bytes);

  // A newer offer whose archive is cut short.
  server_.Set("GET", "/dl/v3/pelwaRidor_app_view-rire.7z",
              {.contentType = "application/octet-stream", .body = v2Bytes.substr(0, v2Bytes.size() / 2)});
  offer("/dl/v3/pelwaRidor_app_view-rire.7z", "3.0.0.0");
  NewClient(path, true);
  EXPECT_EQ(Evaluate(Open(kBase), "document.title"), "two");
  EXPECT_EQ(package_->Version(), L"2.0.0.0");
  EXPECT_EQ(testing_support::ReadFile(win32::NativePath(path)), v2Bytes);
  EXPECT_FALSE(testing_support::FileExists(win32::NativePath(path) + ".download"));
}

// While the update service keeps the package waiting, requests outside the
// front end go on; the front end's own wait for the package.
TEST_F(OfflinePackagePageTest, OtherRequestsDoNotWaitForThePackageUpdate) {
  Ship(true);
  const std::wstring path = GetH5PackagePath();
  PackageSpec spec;
  spec.files = {{"index.html", "<title>packaged</title>"}};
  testing_support::WritePackage(win32::NativePath(path), spec, signer_);
  // The update service answers only once the other page has loaded (or, if
  // it never does, after a while, so that the test ends).
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
  };
  // Shared with the server's handler, which may still run after this test's body.
  auto gate = std::make_shared<Gate>();
  auto openGate = [gate] {
    std::lock_guard lock(gate->lock);
    gate->open = true;
    gate->changed.notify_all();
  };
  server_.SetHandler("POST", kQueryPath, [gate](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(gate->lock);
    gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
    response.set_content(R"({"_Return":"000000","List":[]})", "application/json");
  });
  server_.Set("GET", "/elsewhere/page.html", cef_test::Html("<title>elsewhere</title>"));
  NewClient(path, true);
  CefRefPtr<CefBrowser> front = Create(kBase);                          // starts the package's set-up
  ASSERT_TRUE(WaitUntil([&] { return !server_.Requests().empty(); }));  // the update is being asked
  CefRefPtr<CefBrowser> other = Create("https://" + kHost + "/elsewhere/page.html");
  const bool otherLoaded = WaitForLoadEnd();
  std::shared_ptr<const PackageContents> contents;
  const bool packageReady = package_->TryGet(contents);
  openGate();
  ASSERT_TRUE(otherLoaded);
  EXPECT_EQ(Evaluate(other, "document.title"), "elsewhere");
  EXPECT_FALSE(packageReady) << "the update answered before the other page loaded";
  ASSERT_TRUE(WaitForLoadEnd(2));
  EXPECT_EQ(Evaluate(front, "document.title"), "packaged");
}

}  // namespace
