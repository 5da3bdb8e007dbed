#pragma once
// A loopback HTTPS server whose test CA the shipped Set.ini trusts, an
// output folder, and a progress receiver that keeps what it was given.
#include <gtest/gtest.h>

#include <memory>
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
  }
  bool StopRequested() const override { return stopAt >= 0 && !percents.empty() && percents.back() >= stopAt; }

  // The receiver wants no more once this percent was reported (-1: never).
  int stopAt = -1;
  std::vector<int> percents;
  std::vector<std::unique_ptr<std::wstring>> texts;
};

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
