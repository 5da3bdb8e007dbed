/*
 * Picks the first physical disk under a root ("/" unless a test sets another) and fills 256
 * IDENTIFY words from the first source that answers: ATA pass-through over SG_IO on its node,
 * libata's id attribute, or words built from its serial attribute. The root is shared state read
 * under a mutex.
 */
#include "win32/disk_identify.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace win32 {
namespace {

namespace fs = std::filesystem;

std::mutex g_rootMutex;
std::string g_root = "/";

std::string Root() {
  std::lock_guard lock(g_rootMutex);
  return g_root;
}

std::string FirstPhysicalDisk(const fs::path& sysBlock) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sysBlock, ec)) {
    const std::string real = fs::canonical(entry.path(), ec).string();
    // Entries whose sysfs link resolves under /devices/virtual/ are skipped, and so are entries
    // whose link cannot be resolved.
    if (ec || real.find("/devices/virtual/") != std::string::npos) continue;
    names.push_back(entry.path().filename().string());
  }
  // Sorting makes the choice independent of directory order: with sdb and sda present, sda is
  // taken.
  std::sort(names.begin(), names.end());
  return names.empty() ? std::string() : names.front();
}

bool IdentifyThroughSgIo(const fs::path& node, IdentifyWords& words) {
  struct stat st {};
  // Only a block device node is opened; a missing node or any other file type falls through to the
  // next source.
  if (stat(node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char cdb[12] = {};
  cdb[0] = 0xA1;    // ATA PASS-THROUGH (12)
  cdb[1] = 4 << 1;  // PIO data-in
  cdb[2] = 0x0E;    // to the host, length in sectors, in the sector count
  cdb[4] = 1;       // one sector
  cdb[9] = 0xEC;    // IDENTIFY DEVICE
  unsigned char data[512] = {};
  unsigned char sense[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmdp = cdb;
  io.cmd_len = sizeof cdb;
  io.dxferp = data;
  io.dxfer_len = sizeof data;
  io.dxfer_direction = SG_DXFER_FROM_DEV;
  io.sbp = sense;
  io.mx_sb_len = sizeof sense;
  io.timeout = 10000;
  // Any nonzero SCSI, host or driver status counts as failure, so the data buffer is read only
  // after a clean completion.
  const bool ok = ioctl(fd, SG_IO, &io) == 0 && io.status == 0 && io.host_status == 0 && io.driver_status == 0;
  close(fd);
  if (!ok) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // IDENTIFY words arrive little-endian: bytes 0x34 then 0x12 give the word 0x1234.
    words[i] = static_cast<std::uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  return true;
}

// libata's "id" attribute: the 256 words as hexadecimal text.
bool IdentifyFromLibata(const fs::path& root, const fs::path& disk, IdentifyWords& words) {
  std::error_code ec;
  const std::string real = fs::canonical(disk, ec).string();
  const std::size_t at = real.find("/ata");
  if (ec || at == std::string::npos) return false;
  // The port number follows "/ata" in the resolved path: ".../ata3/..." gives 3, so dev3.0 is
  // read.
  const int port = std::atoi(real.c_str() + at + 4);
  std::ifstream in(root / "sys/class/ata_device" / ("dev" + std::to_string(port) + ".0") / "id");
  std::size_t count = 0;
  std::string word;
  while (count < words.size() && in >> word) {
    words[count++] = static_cast<std::uint16_t>(std::strtoul(word.c_str(), nullptr, 16));
  }
  // An unreadable file, or one with fewer than 256 hexadecimal words, fails this source.
  return count == words.size();
}

std::string ReadSerialAttribute(const fs::path& device) {
  std::ifstream serial(device / "serial");
  std::string text;
  if (std::getline(serial, text) && !text.empty()) return text;
  // SCSI VPD page 0x80: a four-byte header, then the serial number.
  std::ifstream vpd(device / "vpd_pg80", std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(vpd)), std::istreambuf_iterator<char>());
  // A page of four bytes or fewer yields empty text, which makes IdentifyFromSerial fail.
  return page.size() > 4 ? page.substr(4) : std::string();
}

bool IdentifyFromSerial(const fs::path& disk, IdentifyWords& words) {
  std::string serial = ReadSerialAttribute(disk / "device");
  if (serial.empty()) return false;
  // A longer serial is cut to 20 characters.
  serial.resize(20, ' ');  // the field's width, blank-padded as ATA pads it
  words.fill(0);
  for (int i = 0; i < 10; ++i) {
    // Words 10 to 19 hold the serial, two characters per word with the first in the high byte:
    // "AB" becomes 0x4142.
    words[10 + i] = static_cast<std::uint16_t>(static_cast<unsigned char>(serial[2 * i]) << 8 |
                                               static_cast<unsigned char>(serial[2 * i + 1]));
  }
  return true;
}

}  // namespace

bool ReadFirstDiskIdentify(IdentifyWords& words) {
  const fs::path root = Root();
  const std::string name = FirstPhysicalDisk(root / "sys/block");
  if (name.empty()) return false;
  const fs::path disk = root / "sys/block" / name;
  return IdentifyThroughSgIo(root / "dev" / name, words) || IdentifyFromLibata(root, disk, words) ||
         IdentifyFromSerial(disk, words);
}

void SetDiskRootForTesting(const std::string& root) {
  std::lock_guard lock(g_rootMutex);
  g_root = root.empty() ? "/" : root;
}

}  // namespace win32
