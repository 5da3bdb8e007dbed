#pragma once
// A private print server for tests: cupsd run by the test itself, with its
// configuration, spool, logs and socket in a folder of the test sandbox, and
// one queue, made the default, whose device is a file in that folder (the
// scheduler's "file:" device: the cups-pdf backend reads its settings from
// /etc/cups only, which tests must not touch). The queue's PPD takes PDF and
// hands the PDF on (pdftopdf), so a printed job lands as a PDF file.
//
// While it runs, CUPS_SERVER names its socket and the calling thread's libcups
// is pointed at it; the machine's own print server is never reached. Stopping
// puts the previous setting back. (For a name it does not know, libcups also
// browses DNS-SD through the system bus; tests that ask for unknown printers
// point DBUS_SYSTEM_BUS_ADDRESS away from the machine's bus.)
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/daemon_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace testing_support {

class CupsServer {
 public:
  // The queue's settings as its PPD and its saved options hold them.
  struct Queue {
    std::string name = "RidorPdf";
    std::string makeAndModel = "Ridor Test PDF";
    std::string pageSize = "A4";            // "A4" or "Letter"
    bool color = true;                      // ColorModel RGB, else Gray
    std::string duplex = "DuplexNoTumble";  // "None", "DuplexNoTumble" or "DuplexTumble"
    bool landscape = false;
    int copies = 1;
    int resolution = 0;  // dots per inch the queue offers; 0: the PPD names none
    int unprintableEdge = 0;  // points on each side of every paper the printer cannot print
  };
  // More queues on the same PPD whose devices are the given URIs (usb://,
  // parallel:, serial:, socket://...), for code that looks at where printers
  // are connected. Their jobs are never printed.
  struct PortQueue {
    std::string name;
    std::string deviceUri;
  };

  // Starts the server and waits until it answers. Throws std::runtime_error
  // (with the server's error log) when it does not come up.
  CupsServer();
  explicit CupsServer(Queue queue, std::vector<PortQueue> portQueues = {});
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  void Stop();
  // Stops the scheduler's process in its tracks and lets it go on again: a
  // client's request made meanwhile waits for the thaw (a job held at a
  // known point, whatever the speed of the machine).
  bool Freeze() { return cupsd_.Freeze(); }
  bool Thaw() { return cupsd_.Thaw(); }

  const Queue& QueueSettings() const { return queue_; }
  const std::string& QueueName() const { return queue_.name; }
  const std::string& SocketPath() const { return socket_; }
  // "file:///..." of OutputFile().
  std::string DeviceUri() const;
  // Where the queue's jobs land; each job replaces the one before.
  const std::string& OutputFile() const { return output_; }
  std::string ErrorLog() const;

  // The newest job of the queue, 0 when there is none.
  int LatestJobId() const;
  // Waits until the job has ended, asking the server every `poll`; true when
  // it completed (not cancelled, aborted or still pending at the time-out).
  bool WaitForJob(int jobId, std::chrono::milliseconds timeout = std::chrono::seconds(20),
                  std::chrono::milliseconds poll = std::chrono::milliseconds(20)) const;

 private:
  void WriteConfiguration() const;

  Queue queue_;
  std::vector<PortQueue> portQueues_;
  TempDir dir_;
  std::string socket_;
  std::string output_;
  DaemonProcess cupsd_;
  std::unique_ptr<ScopedEnv> server_;
};

}  // namespace testing_support
