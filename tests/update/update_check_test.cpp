// A check against the loopback update service: which offers reach the user,
// installer and patch downloads with their digests, the records the updater
// reads, the stand-in updater, and the patch batch beside later checks and
// the client's end.
#include "update/update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "update_fixture.h"

namespace {

using namespace std::chrono_literals;

// Builds the link from the address of `ui`, so each test keeps its RecordingUi alive for as long
// as the CUpdate that uses it.
std::shared_ptr<CUpdateUiLink> Borrow(IUpdateUi& ui) { return std::make_shared<CUpdateUiLink>(&ui); }

// Polls `done` every 5 ms and returns false once `limit` has passed without it turning true; the
// default 10 s allows about 2000 polls.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::string Offer(const std::string& type, const std::string& url, const std::string& version,
                  const std::string& digest = "", const std::string& force = "N") {
  return R"({"vType":")" + type + R"(","url":")" + url + R"(","version":")" + version + R"(","profile":"about )" +
         version + R"(","forceUpgrade":")" + force + R"(","sha1digest":")" + digest + "\"}";
}
// Joins the offers with commas inside a success answer ("000000" with an empty rejection);
// List({}) gives an empty List array, the "nothing new" answer.
std::string List(const std::vector<std::string>& offers) {
  std::string list;
  for (const std::string& offer : offers) list += (list.empty() ? "" : ",") + offer;
  return R"({"_Return":"000000","_RejMessage":"","List":[)" + list + "]}";
}

class UpdateCheckTest : public UpdateTest {
 protected:
  // A file the service offers at `path`, with its digest text.
  std::string Serve(const std::string& path, const std::string& content, bool md5 = false) {
    // The digest is taken from `content` here, so a later Set on the same path with another body
    // makes that download fail its check, as the tampered cases do.
    server_.Set("GET", path, {.contentType = "application/octet-stream", .body = content});
    // Gives a plain hex SHA-1, or an MD5 marked with the "md5:" prefix, so the tests cover both
    // digest forms an offer can carry.
    return md5 ? "md5:" + HexDigest("MD5", content) : HexDigest("SHA1", content);
  }
  std::string FileUrl(const std::string& path) const { return server_.Url(path); }
  // Counts the server's requests for exactly `path`, to prove a file was fetched once or never.
  int Requested(const std::string& path) const {
    int n = 0;
    for (const auto& request : server_.Requests()) n += request.path == path ? 1 : 0;
    return n;
  }
  // Waits up to 10 s for the worker singleton to report that no patch batch runs.
  bool BatchEnded() {
    return WaitUntil([] { return !CUpdateWorkers::Get().BatchRunning(); });
  }
};

TEST_F(UpdateCheckTest, WhichOffersAreShown) {
  // Each case makes one ParseUpdateResponse call, checked by its return and by the first line the
  // recorder got.
  struct Case {
    const char* name;
    std::string installed;  // registry PackageVersion
    std::string answer;
    std::string shown;  // the first box line, "" for none
    // What the version box returns; 0 declines, which is why the declined installer case returns
    // 0.
    int versionAnswer;
    // ParseUpdateResponse's expected return: 1 in the cases where an offer reached the box and was
    // answered 1, or was forced.
    int result;
  } cases[] = {
      {"installer newer", "1.2.3.4", List({Offer("Setup", "https://u/s.run", "1.2.3.5")}),
       "ask New Version: about 1.2.3.5 V 1.2.3.5", 1, 1},
      {"installer declined", "1.2.3.4", List({Offer("Setup", "https://u/s.run", "1.2.4.0")}), "ask New Version", 0, 0},
      {"installer equal", "1.2.3.4", List({Offer("Setup", "https://u/s.run", "1.2.3.4")}),
       "tip Prompt: The current version is up to date!", 1, 0},
      {"installer older", "1.2.3.4", List({Offer("Setup", "https://u/s.run", "1.2.2.9")}),
       "tip Prompt: The current version", 1, 0},
      {"no registry value", "", List({Offer("Setup", "https://u/s.run", "0.0.0.1")}), "ask New Version", 1, 1},
      {"forced installer", "1.0.0.0", List({Offer("Setup", "https://u/s.run", "2.0.0.0", "", "Y")}), "cover shown", 1,
       1},
      {"patches", "",
       List({Offer("PcPatch", "https://u/p1.so", "1.0.0.1"), Offer("PcPatch", "https://u/p2.so", "1.0.0.2")}),
       "ask Find Program Patches: about 1.0.0.1<n>about 1.0.0.2<n> ", 1, 1},
      {"a forced patch that is not newer makes the prompt forced", "",
       List({Offer("PcPatch", "https://u/old.so", "", "", "Y"), Offer("PcPatch", "https://u/p.so", "1.0.0.1")}),
       "cover shown", 1, 1},
      {"installer before patches wins", "",
       List({Offer("PcPatch", "https://u/p.so", "1.0.0.1"), Offer("Setup", "https://u/s.run", "9.0.0.0")}),
       "ask New Version", 1, 1},
      {"nothing new", "", List({}), "tip Prompt: No version update information was found!", 1, 0},
      {"only the package", "", List({Offer("ETheme", "https://u/app.7z", "9.9.9.9")}),
       "tip Prompt: The current version", 1, 0},
      {"rejected", "", R"({"_Return":"E0001","_RejMessage":" busy"})", "tip Error: Update the query, busy", 1, 0},
      {"malformed JSON", "", "{\"_Return\":\"000000\",", "", 1, 0},
  };
  for (const Case& c : cases) {
    SetRegistry(c.installed);
    RecordingUi ui;
    ui.versionAnswer = c.versionAnswer;
    CUpdate update(Borrow(ui), UPDATE_MODE_MANUAL);
    // The answer goes in as wide text, converted from UTF-8.
    EXPECT_EQ(update.ParseUpdateResponse(win32::Utf8ToWideLossy(c.answer)), c.result) << c.name;
    const auto lines = ui.Lines();
    // An empty `shown` means the recorder must get no line at all, as with the cut-off JSON.
    if (c.shown.empty()) {
      EXPECT_TRUE(lines.empty()) << c.name;
    } else {
      ASSERT_FALSE(lines.empty()) << c.name;
      // rfind from position 0 is a prefix test, so a case can give only the start of the box line,
      // e.g. "tip Prompt: The current version" for the older installer.
      EXPECT_EQ(lines[0].rfind(c.shown, 0), 0u) << c.name << ": " << lines[0];
    }
  }
}

TEST_F(UpdateCheckTest, AutomaticAndSilentChecksShowNoNotices) {
  // Both modes get the same two answers: an empty offer list and a non-success "_Return" without a
  // List.
  for (int mode : {UPDATE_MODE_AUTO, UPDATE_MODE_SILENT}) {
    RecordingUi ui;
    CUpdate update(Borrow(ui), mode);
    EXPECT_EQ(update.ParseUpdateResponse(win32::Utf8ToWideLossy(List({}))), 0);
    EXPECT_EQ(update.ParseUpdateResponse(L"{\"_Return\":\"1\"}"), 0);
    // Neither answer may produce any box, cover or tip in these modes.
    EXPECT_TRUE(ui.Lines().empty()) << mode;
  }
}

TEST_F(UpdateCheckTest, TwoEmptyAnswersInAnAutomaticCheckCloseTheClient) {
  // Every query gets a 503, so no answer body reaches the check.
  server_.Set("POST", kQueryPath, {.status = 503});
  CUpdate update(Borrow(ui_), UPDATE_MODE_AUTO);
  EXPECT_EQ(update.Update(), 0);
  // The whole sequence is compared, so order counts: the cover, then the waiting "no information"
  // tip, then the window's close.
  EXPECT_EQ(ui_.Lines(), (std::vector<std::string>{
                             "cover shown", "tip Prompt: No version update information was found! (wait)", "close"}));
}

TEST_F(UpdateCheckTest, AnInstallerIsDownloadedVerifiedRecordedAndTheUpdaterStarts) {
  InstallUpdater();
  SetRegistry("1.0.0.0");
  // 300000 bytes under the URL's last segment, which becomes both the data-folder file name and
  // the recorded name.
  const std::string digest = Serve("/files/setup-2.run", std::string(300000, 's'));
  Answer(List({Offer("Setup", FileUrl("/files/setup-2.run"), "2.0.0.0", digest)}));
  CUpdate update(Borrow(ui_), UPDATE_MODE_MANUAL);
  EXPECT_EQ(update.Update(), 1);
  EXPECT_EQ(testing_support::ReadFile(DataFile("setup-2.run")), std::string(300000, 's'));
  // The record holds the bare file name, not a path.
  EXPECT_EQ(Record(ConfigKey::NewSetupFileName), L"setup-2.run");
  EXPECT_TRUE(ui_.Has("tip Prompt: The new version is ready for you."));
  // "plain" is what the recorder writes for a null verb; the patch batch records "runas" instead.
  EXPECT_TRUE(ui_.Has("restart plain"));
  EXPECT_TRUE(UpdaterStarted());
  // The close request reaches the fixture's hook exactly once.
  EXPECT_EQ(closeRequests_, 1);
  // The request carried the query's members.
  const auto requests = server_.Requests();
  ASSERT_FALSE(requests.empty());
  // PartyId p7 and version 2.0 come from the query string of the URL in the shipped Set.ini, and
  // the request body carries them.
  EXPECT_NE(requests[0].body.find("\"PartyId\":\"p7\""), std::string::npos);
  EXPECT_NE(requests[0].body.find("\"version\":\"2.0\""), std::string::npos);

  // Intact on disk: not fetched again.
  RecordingUi again;
  // A second manual check with the same installed version and the installer already in the data
  // folder.
  CUpdate second(Borrow(again), UPDATE_MODE_MANUAL);
  EXPECT_EQ(second.Update(), 1);
  // Still one GET: the file on disk matched its digest, and progress went straight to 100% with
  // its name.
  EXPECT_EQ(Requested("/files/setup-2.run"), 1);
  EXPECT_TRUE(again.Has("100% setup-2.run"));
}

TEST_F(UpdateCheckTest, ATamperedInstallerIsDeletedAndNeverRecorded) {
  InstallUpdater();
  SetRegistry("1.0.0.0");
  // The same tamper run, once with a SHA-1 digest and once with an "md5:" one.
  for (bool md5 : {false, true}) {
    RecordingUi ui;
    const std::string digest = Serve("/setup.run", "the real installer", md5);
    // Replaces the body after its digest was taken, so the downloaded bytes never match.
    server_.Set("GET", "/setup.run", {.body = "a tampered installer"});
    Answer(List({Offer("Setup", FileUrl("/setup.run"), "2.0.0.0", digest, "Y")}));
    CUpdate update(Borrow(ui), UPDATE_MODE_MANUAL);
    EXPECT_EQ(update.Update(), 0);
    // Neither the final name nor its ".tmp" partner may be left in the data folder.
    EXPECT_FALSE(testing_support::FileExists(DataFile("setup.run")));
    EXPECT_FALSE(testing_support::FileExists(DataFile("setup.run.tmp")));
    EXPECT_EQ(Record(ConfigKey::NewSetupFileName), L"");
    EXPECT_TRUE(ui.Has("tip Prompt: Failed to download the new version, please try again later! (wait)"));
    EXPECT_TRUE(ui.Has("close"));  // forced: the client cannot go on
    EXPECT_FALSE(ui.Has("restart"));
  }
  // Across both rounds the updater script never ran, since running it would have created this
  // mark.
  EXPECT_FALSE(testing_support::FileExists(UpdaterMark()));
}

TEST_F(UpdateCheckTest, APatchBatchDownloadsVerifiesRecordsAndStartsTheUpdater) {
  InstallUpdater();
  const std::string d1 = Serve("/p/one.so", std::string(5000, '1'));
  // The second patch carries an MD5 digest, so one batch mixes both forms.
  const std::string d2 = Serve("/p/two.so", std::string(7000, '2'), true);
  Answer(List(
      {Offer("PcPatch", FileUrl("/p/one.so"), "1.0.0.1", d1), Offer("PcPatch", FileUrl("/p/two.so"), "1.0.0.2", d2)}));
  CUpdate update(Borrow(ui_), UPDATE_MODE_MANUAL);
  EXPECT_EQ(update.Update(), 0);  // the batch runs on its own
  // Waits first for the worker batch to end, then for the restart line that follows it on the
  // recorder.
  ASSERT_TRUE(BatchEnded());
  ASSERT_TRUE(WaitUntil([&] { return ui_.Has("restart"); }));
  // Each name is prefixed with "|", in offer order.
  EXPECT_EQ(Record(ConfigKey::NewPatchFileNames), L"|one.so|two.so");
  EXPECT_EQ(testing_support::ReadFile(DataFile("two.so")), std::string(7000, '2'));
  EXPECT_TRUE(ui_.Has("tip Prompt: The patch is ready for you."));
  EXPECT_TRUE(ui_.Has("restart runas"));
  EXPECT_TRUE(UpdaterStarted());
  EXPECT_FALSE(CUpdateWorkers::Get().Downloading());
}

TEST_F(UpdateCheckTest, ATamperedPatchIsDeletedAndTheOthersAreRecorded) {
  // A record that already holds an entry, saved before the batch, shows that new names are
  // appended after it rather than replacing it.
  g_userConfig->Load();
  g_userConfig->SetText(ConfigKey::NewPatchFileNames, L"|xone.so.old");
  g_userConfig->SaveKey(ConfigKey::NewPatchFileNames);
  const std::string d1 = Serve("/p/one.so", "one");
  const std::string d2 = Serve("/p/two.so", "two");
  // two.so's body is swapped after its digest was taken, so only that item fails.
  server_.Set("GET", "/p/two.so", {.body = "evil"});
  const std::string d3 = Serve("/p/three.so", "three", true);
  std::deque<UpdateItem> patches;
  const std::vector<std::pair<std::string, std::string>> served = {
      {"/p/one.so", d1}, {"/p/two.so", d2}, {"/p/three.so", d3}};
  for (const auto& [path, digest] : served) {
    patches.push_back({.url = win32::Utf8ToWideLossy(FileUrl(path)),
                       .kind = UpdateKind::Patch,
                       .sha1digest = win32::Utf8ToWideLossy(digest)});
  }
  // The batch is started directly on the worker singleton, with no check before it.
  ASSERT_TRUE(CUpdateWorkers::Get().StartPatchBatch(patches, false));
  ASSERT_TRUE(BatchEnded());
  // The old entry stays, one.so and three.so follow, and two.so is absent because it failed.
  EXPECT_EQ(Record(ConfigKey::NewPatchFileNames), L"|xone.so.old|one.so|three.so");
  EXPECT_FALSE(testing_support::FileExists(DataFile("two.so")));
  int failures = 0;
  // Exactly one failure tip, for two.so.
  for (const std::string& line : ui_.Lines()) failures += line.find("Download patch failed") != std::string::npos;
  EXPECT_EQ(failures, 1);
  // With a failed item no restart is requested here.
  EXPECT_FALSE(ui_.Has("restart"));
}

TEST_F(UpdateCheckTest, AFileNameWithAPathFailsItsItemAndWritesNothingOutside) {
  const std::string good = Serve("/p/good.so", "good");
  // Names with a path, and names of files the client keeps in its data folder.
  const std::vector<std::string> bad = {"/p/..",
                                        "/p/a\\..\\..\\evil.so",
                                        "/p/c:evil.so",
                                        "/p/",
                                        "/p/Set.ini",
                                        "/p/set.INI",
                                        "/p/output.pdf",
                                        "/p/RidorDump.dmp",
                                        "/p/testlog_client20260101.log",
                                        "/p/x.dat",
                                        "/p/cache"};
  std::deque<UpdateItem> patches;
  // Every bad path gets a served body and its correct digest, so only the name can make its item
  // fail.
  for (const std::string& path : bad) {
    server_.Set("GET", path, {.body = "evil"});
    patches.push_back({.url = win32::Utf8ToWideLossy(FileUrl(path)),
                       .kind = UpdateKind::Patch,
                       .sha1digest = win32::Utf8ToWideLossy(HexDigest("SHA1", "evil"))});
  }
  patches.push_back({.url = win32::Utf8ToWideLossy(FileUrl("/p/good.so")),
                     .kind = UpdateKind::Patch,
                     .sha1digest = win32::Utf8ToWideLossy(good)});
  ASSERT_TRUE(CUpdateWorkers::Get().StartPatchBatch(patches, false));
  ASSERT_TRUE(BatchEnded());
  EXPECT_EQ(Record(ConfigKey::NewPatchFileNames), L"|good.so");
  // None of them was even requested: the names are refused before any download.
  for (const std::string& path : bad) EXPECT_EQ(Requested(path), 0) << path;
  EXPECT_TRUE(ui_.Has("tip Prompt: Download patch failed"));
  // Only the data folder holds what came.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testing_support::SandboxRoot())) {
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path());
      // Reads the whole file, not only its start.
      const std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(head, "evil") << entry.path();
    }
  }
  // A check leaves such a patch out before it is offered.
  Answer(List({Offer("PcPatch", FileUrl("/p/a\\..\\evil.so"), "1.0.0.1")}));
  RecordingUi ui;
  CUpdate update(Borrow(ui), UPDATE_MODE_MANUAL);
  EXPECT_EQ(update.Update(), 0);
  EXPECT_FALSE(ui.Has("ask"));
}

TEST_F(UpdateCheckTest, AFastBatchOfPresentFilesStillEnds) {
  // Twenty rounds of a batch whose three files already sit in the data folder with matching SHA-1
  // digests, so no download is needed.
  for (int round = 0; round < 20; ++round) {
    RecordingUi ui;
    // A fresh recorder per round, attached in place of ui_, so each round's lines are checked
    // alone; ui_ is attached again at the end of the round.
    CUpdateWorkers::Get().Attach(&ui);
    std::deque<UpdateItem> patches;
    for (const char* name : {"a.so", "b.so", "c.so"}) {
      testing_support::WriteFile(DataFile(name), name);
      // The /never/ paths are not served; the end of the test proves none was requested.
      patches.push_back({.url = win32::Utf8ToWideLossy(FileUrl(std::string("/never/") + name)),
                         .kind = UpdateKind::Patch,
                         .sha1digest = win32::Utf8ToWideLossy(HexDigest("SHA1", name))});
    }
    // Waiting tips of non-zero type answer 0 in this round.
    ui.tipAnswer = 0;
    ASSERT_TRUE(CUpdateWorkers::Get().StartPatchBatch(patches, false));
    ASSERT_TRUE(BatchEnded()) << round;
    // The progress must be ended even though nothing was downloaded.
    ASSERT_TRUE(WaitUntil([&] { return ui.Has("end progress"); })) << round;
    EXPECT_TRUE(ui.Has("tip Prompt: The patch is ready for you.")) << round;
    CUpdateWorkers::Get().Attach(&ui_);
  }
  // After 20 rounds with the same three names the record holds each once, so names already
  // recorded are not appended again.
  EXPECT_EQ(Record(ConfigKey::NewPatchFileNames), L"|a.so|b.so|c.so");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(UpdateCheckTest, ACheckDuringABatchLeavesTheBatchAlone) {
  const std::string slow = Serve("/p/slow.so", "slow");
  // The slow patch waits 1500 ms before its headers, which keeps the batch downloading while the
  // check runs.
  server_.Set("GET", "/p/slow.so", {.body = "slow", .delayBeforeHeaders = 1500ms});
  const std::string other = Serve("/p/other.so", "other");
  std::deque<UpdateItem> patches{{.url = win32::Utf8ToWideLossy(FileUrl("/p/slow.so")),
                                  .kind = UpdateKind::Patch,
                                  .sha1digest = win32::Utf8ToWideLossy(slow)}};
  ui_.tipAnswer = 0;
  ASSERT_TRUE(CUpdateWorkers::Get().StartPatchBatch(patches, false));
  // Downloading is already true right after the start returns.
  EXPECT_TRUE(CUpdateWorkers::Get().Downloading());
  Answer(List({Offer("PcPatch", FileUrl("/p/other.so"), "1.0.0.1", other)}));
  RecordingUi ui;
  CUpdate update(Borrow(ui), UPDATE_MODE_MANUAL);
  // The check still shows its ask box for other.so and returns 0.
  EXPECT_EQ(update.Update(), 0);
  EXPECT_TRUE(ui.Has("ask Find Program Patches"));
  EXPECT_TRUE(CUpdateWorkers::Get().BatchRunning());
  // The batch was not extended by the new offer: one patch, the slow one, is left.
  EXPECT_EQ(CUpdateWorkers::Get().PatchesLeft(), 1);
  ASSERT_TRUE(BatchEnded());
  EXPECT_EQ(Record(ConfigKey::NewPatchFileNames), L"|slow.so");
  // other.so was never fetched, neither by the batch nor by the check.
  EXPECT_EQ(Requested("/p/other.so"), 0);
  EXPECT_TRUE(ui_.Has("tip Prompt: The patch is ready for you."));
}

TEST_F(UpdateCheckTest, ClosingTheClientDuringABatchEndsItCleanly) {
  InstallUpdater();
  std::deque<UpdateItem> patches;
  for (int i = 0; i < 5; ++i) {
    const std::string path = "/p/slow" + std::to_string(i) + ".so";
    const std::string digest = Serve(path, path);
    // Each patch waits 400 ms before its headers, so the five take at least 2 s one after another.
    server_.Set("GET", path, {.body = path, .delayBeforeHeaders = 400ms});
    patches.push_back({.url = win32::Utf8ToWideLossy(FileUrl(path)),
                       .kind = UpdateKind::Patch,
                       .sha1digest = win32::Utf8ToWideLossy(digest)});
  }
  ASSERT_TRUE(CUpdateWorkers::Get().StartPatchBatch(patches, true));
  // Stops only once the first download has begun, so StopAll ends a batch in the middle of a
  // request.
  ASSERT_TRUE(WaitUntil([&] { return Requested("/p/slow0.so") == 1; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(CUpdateWorkers::Get().StopAll(5s));
  // StopAll may take up to 5 s but must finish in under 2 s, less than the five delays in a row.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_FALSE(CUpdateWorkers::Get().BatchRunning());
  EXPECT_FALSE(StartUpdateCheck(UPDATE_MODE_MANUAL));  // nothing starts after the end
  // The last patch was never asked for.
  EXPECT_EQ(Requested("/p/slow4.so"), 0);
  // The window heard nothing after its end; no restart.
  EXPECT_FALSE(ui_.Has("done"));
  EXPECT_FALSE(ui_.Has("restart"));
  EXPECT_FALSE(testing_support::FileExists(UpdaterMark()));
}

}  // namespace
