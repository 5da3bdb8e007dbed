#pragma once
// The ATA IDENTIFY data of the first physical disk, as SMART_RCV_DRIVE_DATA
// on \\.\PhysicalDrive0 gives it. The first physical disk is the first block
// device (by name) that is not a virtual one (loop, ram, device mapper...).
// Sources, in order: an ATA PASS-THROUGH IDENTIFY through SG_IO on the device
// node (needs read access to it), the IDENTIFY block that libata publishes in
// sysfs (class/ata_device/devN.0/id), and the kernel's serial attribute of
// the disk (NVMe, virtio, SCSI VPD page 0x80), from which the serial words of
// an IDENTIFY block are built.
#include <array>
#include <cstdint>
#include <string>

namespace win32 {

using IdentifyWords = std::array<std::uint16_t, 256>;

// False when no source answered.
bool ReadFirstDiskIdentify(IdentifyWords& words);

// Looks for sys/ and dev/ under `root` instead of "/"; empty restores "/".
void SetDiskRootForTesting(const std::string& root);

}  // namespace win32
