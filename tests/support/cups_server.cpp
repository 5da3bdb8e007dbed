/*
 * Starts a private cupsd for tests and talks to it over its Unix socket. The constructor writes
 * cupsd.conf, cups-files.conf, printers.conf and one PPD per queue into the sandbox folder, and
 * opens the folders above it to lp when run as root. It then starts the scheduler in the
 * foreground and waits for its socket. Only after that does it point CUPS_SERVER at the socket.
 * Jobs asks this server directly over the same socket, and LatestJobId and WaitForJob build on it.
 * Stop, which the destructor also runs, first gives the environment back and then ends the
 * process.
 */
#include "support/cups_server.h"

#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

// How long the constructor waits for cupsd's socket to accept a connection before it gives up and
// throws.
constexpr auto kStartTimeout = std::chrono::seconds(20);

// Run as root, cupsd starts its filters as the unprivileged "lp", which must
// reach the spool and the PPD through every folder above them. The folders
// of the sandbox are private (0700); they get the right to pass through
// (o+x), never to be listed.
void LetFiltersPassThrough(const std::filesystem::path& folder) {
  // Without root, cups-files.conf names no User lp (see WriteConfiguration), so the filters run as
  // the test's own user and nothing needs opening.
  if (geteuid() != 0) return;
  // Walks from the folder up to the root, not including the root, e.g. /tmp/x/sandbox, then
  // /tmp/x, then /tmp.
  for (std::filesystem::path path = folder; path != path.root_path(); path = path.parent_path()) {
    struct stat info {};
    // Folders that cannot be read, that root does not own, or that already let others pass through
    // are left as they are.
    if (stat(path.c_str(), &info) != 0 || info.st_uid != 0 || (info.st_mode & S_IXOTH) != 0) continue;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, and adds only o+x.
    chmod(path.c_str(), (info.st_mode & 07777) | S_IXOTH);
  }
}

// The part of a sheet the queue prints on, in points from its bottom left.
std::string ImageableArea(const CupsServer::Queue& queue, int width, int height) {
  // Example: an 18-point edge on A4 (595 x 842) gives "18 18 577 824".
  const int edge = queue.unprintableEdge;
  return std::to_string(edge) + " " + std::to_string(edge) + " " + std::to_string(width - edge) + " " +
         std::to_string(height - edge);
}

// Builds a minimal PPD whose defaults are the queue's settings. The page sizes, colour models and
// duplex choices are fixed lists. A Resolution option appears only when resolution is above zero,
// e.g. 300 gives "*DefaultResolution: 300dpi".
std::string Ppd(const CupsServer::Queue& queue) {
  const std::string& model = queue.makeAndModel;
  return "*PPD-Adobe: \"4.3\"\n"
         "*FormatVersion: \"4.3\"\n"
         "*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"TESTPDF.PPD\"\n"
         "*Manufacturer: \"Test\"\n"
         "*Product: \"(" +
         model +
         ")\"\n"
         "*ModelName: \"" +
         model +
         "\"\n"
         "*ShortNickName: \"" +
         model +
         "\"\n"
         "*NickName: \"" +
         model +
         "\"\n"
         "*PSVersion: \"(3010.000) 0\"\n"
         "*LanguageLevel: \"3\"\n"
         "*ColorDevice: True\n"
         "*DefaultColorSpace: RGB\n"
         "*FileSystem: False\n"
         "*Throughput: \"1\"\n"
         "*LandscapeOrientation: Plus90\n"
         "*TTRasterizer: Type42\n"
         "*cupsVersion: 2.4\n"
         "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n"
         "*OpenUI *PageSize/Media Size: PickOne\n"
         "*OrderDependency: 10 AnySetup *PageSize\n"
         "*DefaultPageSize: " +
         queue.pageSize +
         "\n"
         "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
         "*PageSize Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
         "*CloseUI: *PageSize\n"
         "*OpenUI *PageRegion: PickOne\n"
         "*OrderDependency: 10 AnySetup *PageRegion\n"
         "*DefaultPageRegion: " +
         queue.pageSize +
         "\n"
         "*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
         "*PageRegion Letter/US Letter: \"<</PageSize[612 792]>>setpagedevice\"\n"
         "*CloseUI: *PageRegion\n"
         "*DefaultImageableArea: " +
         queue.pageSize +
         "\n"
         "*ImageableArea A4/A4: \"" +
         ImageableArea(queue, 595, 842) +
         "\"\n"
         "*ImageableArea Letter/US Letter: \"" +
         ImageableArea(queue, 612, 792) +
         "\"\n"
         "*DefaultPaperDimension: " +
         queue.pageSize +
         "\n"
         "*PaperDimension A4/A4: \"595 842\"\n"
         "*PaperDimension Letter/US Letter: \"612 792\"\n"
         "*OpenUI *ColorModel/Color Mode: PickOne\n"
         "*OrderDependency: 10 AnySetup *ColorModel\n"
         "*DefaultColorModel: " +
         std::string(queue.color ? "RGB" : "Gray") +
         "\n"
         "*ColorModel RGB/Color: \"\"\n"
         "*ColorModel Gray/Grayscale: \"\"\n"
         "*CloseUI: *ColorModel\n"
         "*OpenUI *Duplex/2-Sided Printing: PickOne\n"
         "*OrderDependency: 10 AnySetup *Duplex\n"
         "*DefaultDuplex: " +
         queue.duplex +
         "\n"
         "*Duplex None/Off: \"\"\n"
         "*Duplex DuplexNoTumble/Long Edge: \"\"\n"
         "*Duplex DuplexTumble/Short Edge: \"\"\n"
         "*CloseUI: *Duplex\n" +
         (queue.resolution > 0 ? "*OpenUI *Resolution/Resolution: PickOne\n"
                                 "*OrderDependency: 10 AnySetup *Resolution\n"
                                 "*DefaultResolution: " +
                                     std::to_string(queue.resolution) +
                                     "dpi\n"
                                     "*Resolution " +
                                     std::to_string(queue.resolution) + "dpi/" + std::to_string(queue.resolution) +
                                     " DPI: \"\"\n"
                                     "*CloseUI: *Resolution\n"
                               : std::string());
}

// libcups keeps the server it found and its connection per thread; this
// drops both, so the next call reads CUPS_SERVER again.
void ForgetServer() { cupsSetServer(nullptr); }

// The queue's jobs by id, asked of this server whatever CUPS_SERVER says.
std::map<int, ipp_jstate_t> Jobs(const std::string& socket, const std::string& queue) {
  std::map<int, ipp_jstate_t> states;
  // libcups takes a host name that starts with '/' as a Unix socket path, so this reaches this
  // server alone, whatever CUPS_SERVER holds. Connecting may block for up to 5000 ms.
  http_t* http =
      httpConnect2(socket.c_str(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
  // When the server does not answer, an empty map comes back: LatestJobId then reads 0, and
  // WaitForJob keeps waiting until its deadline.
  if (http == nullptr) return states;
  cups_job_t* jobs = nullptr;
  // myjobs 0 asks for every user's jobs, and CUPS_WHICHJOBS_ALL includes jobs that have already
  // ended.
  const int count = cupsGetJobs2(http, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < count; ++i) states[jobs[i].id] = jobs[i].state;
  cupsFreeJobs(count, jobs);
  httpClose(http);
  return states;
}

}  // namespace

CupsServer::CupsServer() : CupsServer(Queue{}) {}

CupsServer::CupsServer(Queue queue, std::vector<PortQueue> portQueues)
    : queue_(std::move(queue)),
      portQueues_(std::move(portQueues)),
      socket_(dir_.File("cups.sock")),
      output_(dir_.File("output.pdf")) {
  // The configuration has to be on disk before cupsd starts, because the command line below names
  // its files.
  WriteConfiguration();
  LetFiltersPassThrough(dir_.path());
  // -f keeps cupsd in the foreground, so the tracked pid stays the scheduler's own and Stop can
  // end it. -c and -s name the two files that WriteConfiguration wrote.
  cupsd_.Start({"/usr/sbin/cupsd", "-f", "-c", dir_.File("etc/cupsd.conf"), "-s", dir_.File("etc/cups-files.conf")},
               dir_.File("log/cupsd.out"),
               // The scheduler talks to the system bus (colord, notifications):
               // never to the machine's.
               {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir_.File("no-system-bus")});
  // The exception carries both logs: the scheduler's error_log and whatever it wrote to stdout and
  // stderr.
  if (!cupsd_.WaitForSocket(socket_, kStartTimeout)) {
    cupsd_.Stop();
    throw std::runtime_error("cupsd did not start:\n" + ErrorLog() + ReadFile(dir_.File("log/cupsd.out")));
  }
  // CUPS_SERVER is set only after the socket answers. ForgetServer then makes this thread's
  // libcups drop any earlier server and read the new value.
  server_ = std::make_unique<ScopedEnv>("CUPS_SERVER", socket_);
  ForgetServer();
}

CupsServer::~CupsServer() { Stop(); }

void CupsServer::Stop() {
  // server_ is set only after a successful start, so after the first Stop the environment is not
  // touched again. A second Stop does nothing more, because cupsd_.Stop returns early once the
  // process is gone.
  if (server_) {
    server_.reset();
    ForgetServer();
  }
  cupsd_.Stop();
}

std::string CupsServer::DeviceUri() const { return "file://" + output_; }

std::string CupsServer::ErrorLog() const { return ReadFile(dir_.File("log/error_log")); }

void CupsServer::WriteConfiguration() const {
  // Creates every folder the configuration below names, under the sandbox root.
  for (const char* folder : {"etc/ppd", "spool/tmp", "cache", "state", "log"}) {
    std::filesystem::create_directories(dir_.File(folder));
  }
  const std::string& root = dir_.path();
  // Every folder and file the scheduler would otherwise take from /etc, /var
  // or /run is named here.
  std::string files = "ServerRoot " + root +
                      "/etc\n"
                      "RequestRoot " +
                      root +
                      "/spool\n"
                      "TempDir " +
                      root +
                      "/spool/tmp\n"
                      "CacheDir " +
                      root +
                      "/cache\n"
                      "StateDir " +
                      root +
                      "/state\n"
                      "ServerKeychain " +
                      root +
                      "/state/ssl\n"
                      "Printcap " +
                      root +
                      "/state/printcap\n"
                      "ErrorLog " +
                      root +
                      "/log/error_log\n"
                      "AccessLog " +
                      root +
                      "/log/access_log\n"
                      "PageLog " +
                      root +
                      "/log/page_log\n"
                      "FileDevice Yes\n"
                      "SystemGroup root\n";
  // Only when run as root does cupsd get User lp and Group lp, which is why LetFiltersPassThrough
  // opens the folders in that case alone.
  if (geteuid() == 0) files += "User lp\nGroup lp\n";
  WriteFile(dir_.File("etc/cups-files.conf"), files);
  // Only the socket listens; no sharing, no browsing, no web pages, and every
  // operation is open to the test without authentication.
  WriteFile(dir_.File("etc/cupsd.conf"),
            "LogLevel warn\n"
            "Listen " +
                socket_ +
                "\n"
                "Browsing No\n"
                "BrowseLocalProtocols none\n"
                "WebInterface No\n"
                "DefaultAuthType None\n"
                "ErrorPolicy abort-job\n"
                "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                "<Policy default>\n"
                "JobPrivateAccess all\nJobPrivateValues none\n"
                "SubscriptionPrivateAccess all\nSubscriptionPrivateValues none\n"
                "<Limit All>\nOrder deny,allow\n</Limit>\n"
                "</Policy>\n");
  // cupsd looks up each printer's PPD as ppd/<name>.ppd under ServerRoot, so the file name must
  // match the printer name in printers.conf.
  WriteFile(dir_.File("etc/ppd/" + queue_.name + ".ppd"), Ppd(queue_));
  std::string portPrinters;
  for (const PortQueue& port : portQueues_) {
    // Each port queue gets a PPD built from the main queue's settings, not from settings of its
    // own.
    WriteFile(dir_.File("etc/ppd/" + port.name + ".ppd"), Ppd(queue_));
    portPrinters += "<Printer " + port.name +
                    ">\n"
                    "DeviceURI " +
                    port.deviceUri +
                    "\n"
                    "State Idle\n"
                    "Accepting Yes\n"
                    "Shared No\n"
                    "</Printer>\n";
  }
  // The port printers are written first, and the main queue last as the DefaultPrinter. Its saved
  // options give orientation-requested 4 for landscape and 3 for portrait, plus the copies as
  // given.
  WriteFile(dir_.File("etc/printers.conf"), portPrinters + "<DefaultPrinter " + queue_.name +
                                                ">\n"
                                                "Info Test PDF queue\n"
                                                "MakeModel " +
                                                queue_.makeAndModel +
                                                "\n"
                                                "DeviceURI " +
                                                DeviceUri() +
                                                "\n"
                                                "State Idle\n"
                                                "Accepting Yes\n"
                                                "Shared No\n"
                                                "Option orientation-requested " +
                                                (queue_.landscape ? "4" : "3") +
                                                "\n"
                                                "Option copies " +
                                                std::to_string(queue_.copies) +
                                                "\n"
                                                "</DefaultPrinter>\n");
}

int CupsServer::LatestJobId() const {
  const std::map<int, ipp_jstate_t> jobs = Jobs(socket_, queue_.name);
  // The map is ordered by id, so its last key is the highest job id; e.g. jobs 3, 5 and 4 give 5.
  return jobs.empty() ? 0 : jobs.rbegin()->first;
}

bool CupsServer::WaitForJob(int jobId, std::chrono::milliseconds timeout, std::chrono::milliseconds poll) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    const std::map<int, ipp_jstate_t> jobs = Jobs(socket_, queue_.name);
    const auto job = jobs.find(jobId);
    // A job that is not yet listed, or a server that does not answer, counts as pending, so the
    // wait goes on.
    const ipp_jstate_t state = job == jobs.end() ? IPP_JSTATE_PENDING : job->second;
    // IPP numbers the ended states canceled, aborted and completed last, so any state at or past
    // canceled means the job has ended; only completed counts as success.
    if (state >= IPP_JSTATE_CANCELED) return state == IPP_JSTATE_COMPLETED;
    // The state is always queried before the deadline is checked, so a job that ends just at the
    // deadline is still seen.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace testing_support
