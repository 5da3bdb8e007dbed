#pragma once
// A loopback HTTPS server whose test CA the shipped Set.ini trusts, an
// output folder, and a progress receiver that keeps what it was given.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/config_info.h"
#include "core/download_progress_sink.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "win32/module.h"

class RecordingProgressSink : public IDownloadProgressSink {
 public:
  // IDownloadProgressSink:
  void OnDownloadProgress(int percent, std::unique_ptr<std::wstring> sizeText) override {
    percents.push_back(percent);
    texts.push_back(std::move(sizeText));
    ++reports;
  }
  bool StopRequested() const override { return stopAt >= 0 && !percents.empty() && percents.back() >= stopAt; }

  // The receiver wants no more once this percent was reported (-1: never).
  int stopAt = -1;
  std::vector<int> percents;
  std::vector<std::unique_ptr<std::wstring>> texts;
  // How many reports came, for a server thread that waits on them.
  std::atomic<int> reports{0};
};

// A server's answer that sends its next piece only once the download
// reported the progress of the one before (or the test said it is over): the
// pieces reach the client one at a time, whatever the machine's speed, and
// the test can act between two of them.
struct PieceByPiece {
  // Waits until `count` reports came; false when the test is over first.
  bool WaitForReports(int count) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sink.reports < count) {
      if (over || std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  RecordingProgressSink sink;
  std::atomic<bool> over{false};
};

// Serves `pieces` (their sizes; piece k is made of the letter 'a' + k) at
// `method` `path`, with or without a length, each piece after the download reported
// the one before (PieceByPiece). beforePiece(k) runs on the server's thread
// just before piece k (from 1) goes.
inline void ServePieces(testing_support::TestServer& server, const std::string& method, const std::string& path,
                        std::vector<std::size_t> pieces, bool chunked, std::shared_ptr<PieceByPiece> steps,
                        std::function<void(int)> beforePiece = {}) {
  std::size_t total = 0;
  for (std::size_t size : pieces) total += size;
  const auto provide = [pieces, steps, beforePiece](std::size_t offset, httplib::DataSink& sink) {
    std::size_t next = 0;
    std::size_t start = 0;
    while (next < pieces.size() && start < offset) start += pieces[next++];
    if (next == pieces.size()) {
      sink.done();
      return true;
    }
    const int k = static_cast<int>(next);
    if (k > 0 && !steps->WaitForReports(k)) return false;
    if (k > 0 && beforePiece) beforePiece(k);
    const std::string piece(pieces[next], static_cast<char>('a' + k));
    return sink.write(piece.data(), piece.size());
  };
  server.SetHandler(method, path, [provide, chunked, total](const httplib::Request&, httplib::Response& response) {
    if (chunked) {
      response.set_chunked_content_provider("application/octet-stream", provide);
    } else {
      response.set_content_provider(
          total, "application/octet-stream",
          [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    }
  });
}

inline std::string Pieces(const std::vector<std::size_t>& pieces) {
  std::string body;
  for (std::size_t k = 0; k < pieces.size(); ++k) body.append(pieces[k], static_cast<char>('a' + k));
  return body;
}

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override {
    win32::SetModuleFileNameForTesting(exeDir_.wpath() + L"ridor-client");
    g_programConfig.ResetForTesting();  // the shipped settings of this test's folder
    TrustCa(server_.CaFile());
  }
  void TearDown() override {
    win32::SetModuleFileNameForTesting(L"");
    g_programConfig.ResetForTesting();
  }

  // The shipped Set.ini names caFile as the extra CA bundle ("" for none).
  void TrustCa(const std::string& caFile) {
    testing_support::WriteFile(exeDir_.File("Set.ini"), "[Network]\nCaBundle=" + caFile + "\n");
  }
  std::wstring Dest(const std::string& name = "file.bin") const {
    return out_.wpath() + std::wstring(name.begin(), name.end());
  }
  std::string DestFile(const std::string& name = "file.bin") const { return out_.File(name); }
  std::wstring Url(const std::string& path) const {
    const std::string url = server_.Url(path);
    return std::wstring(url.begin(), url.end());
  }

  testing_support::TempDir exeDir_;
  testing_support::TempDir out_;
  testing_support::TestServer server_;
};
