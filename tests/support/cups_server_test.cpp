// The private print server itself: it comes up as the default destination,
// takes a PDF and puts the job where it says.
#include "support/cups_server.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::CupsServer;

// A one-page PDF with a correct cross-reference table.
std::string OnePagePdf() {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
  };
  // Each object's byte offset is taken just before it is written; the first is 9, the length of
  // "%PDF-1.4\n".
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table starts at object 0, the free head with generation 65535, so it has one entry more
  // than there are objects: 4 here, which /Size repeats.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    const std::string number = std::to_string(offset);
    // Offsets are padded to ten digits. With the trailing space and newline, every entry is 20
    // bytes, e.g. offset 9 gives "0000000009 00000 n \n".
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  // startxref gives the byte offset of the word xref, taken before the table was appended.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(CupsServerTest, QueueIsTheDefaultDestination) {
  CupsServer server;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  // A null name asks cupsGetDest for the default destination, which has to be the server's queue.
  const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests);
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(std::string(dest->name), server.QueueName());
  EXPECT_EQ(std::string(cupsGetOption("device-uri", dest->num_options, dest->options)), server.DeviceUri());
  cupsFreeDests(count, dests);
}

TEST(CupsServerTest, PrintedPdfLandsInTheOutputFile) {
  CupsServer server;
  // A freshly started server has no jobs yet, so the newest id reads 0.
  EXPECT_EQ(server.LatestJobId(), 0);
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.File("page.pdf"), OnePagePdf());
  // A job id above zero means the server accepted the file; otherwise cupsLastErrorString says
  // why.
  const int job = cupsPrintFile(server.QueueName().c_str(), dir.File("page.pdf").c_str(), "page", 0, nullptr);
  ASSERT_GT(job, 0) << cupsLastErrorString();
  EXPECT_EQ(server.LatestJobId(), job);
  ASSERT_TRUE(server.WaitForJob(job)) << server.ErrorLog();
  EXPECT_TRUE(testing_support::ReadFile(server.OutputFile()).starts_with("%PDF-")) << server.ErrorLog();
}

TEST(CupsServerTest, StopGivesTheClientsTheirServerBack) {
  // Set before the server starts, so the test can check that the value comes back once the server
  // is gone.
  setenv("CUPS_SERVER", "/nowhere/cups.sock", 1);
  {
    CupsServer server;
    EXPECT_EQ(std::string(cupsServer()), server.SocketPath());
  }
  EXPECT_EQ(std::string(cupsServer()), "/nowhere/cups.sock");
  unsetenv("CUPS_SERVER");
}

}  // namespace
