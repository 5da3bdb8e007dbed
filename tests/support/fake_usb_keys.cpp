/*
 * Builds fake USB keys in a umockdev test bed that this object owns from construction to
 * destruction. Each Plug method takes the next number from the shared counter m_next, names its
 * sysfs devices after it, and adds them through Add, parent first so a child can name its parent's
 * path. Vendor and model texts reach udev properties in two forms: Plain for ID_VENDOR and
 * ID_MODEL, and Encoded for the *_ENC variants. Unplug sends a "remove" uevent before dropping a
 * device from the bed.
 */
#include "support/fake_usb_keys.h"

#include <umockdev.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

namespace {

// udev's "_ENC" form of a text: blanks and other unsafe bytes as "\xNN".
std::string Encoded(const std::string& text) {
  // Every byte turns into one char or four, so "A B" becomes "A\x20B". A backslash is escaped too
  // ("\x5c"), so an escape in the result can never be mistaken for text.
  std::string out;
  // "\xNN" plus its terminating NUL takes five bytes, which fits in eight.
  char buffer[8];
  for (unsigned char c : text) {
    if (c > ' ' && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    }
  }
  return out;
}

// udev's plain form: trimmed, blanks as "_".
std::string Plain(const std::string& text) {
  // A text of blanks only, or an empty one, answers "".
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // Blanks at either end are dropped and inner blanks each become "_", so runs are kept: "  Big
  // Key " gives "Big__Key".
  std::string out = text.substr(first, text.find_last_not_of(' ') - first + 1);
  for (char& c : out) {
    if (c == ' ') c = '_';
  }
  return out;
}

}  // namespace

bool FakeUsbKeys::Available() {
  // umockdev_in_mock_environment() of this umockdev answers false under the
  // wrapper as well; the wrapper's preload is what makes the test bed work.
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::strstr(preload, "libumockdev-preload") != nullptr;
}

// The bed is released in the destructor, and copying is deleted, so exactly one object owns it.
FakeUsbKeys::FakeUsbKeys() : m_bed(umockdev_testbed_new()) {
  if (!m_bed) throw std::runtime_error("no umockdev test bed");
}

FakeUsbKeys::~FakeUsbKeys() { g_object_unref(m_bed); }

std::string FakeUsbKeys::Add(const char* subsystem, const std::string& name, const std::string& parent,
                             const char* const* attributes, const char* const* properties) {
  // An empty parent makes a top-level device. umockdev takes non-const arrays, hence the casts;
  // both arrays are NULL-ended name/value pairs.
  gchar* path = umockdev_testbed_add_devicev(m_bed, subsystem, name.c_str(), parent.empty() ? nullptr : parent.c_str(),
                                             const_cast<gchar**>(attributes), const_cast<gchar**>(properties));
  if (!path) {
    throw std::runtime_error("umockdev refused the device " + name);
  }
  // The path is copied before g_free so the returned string owns its own text.
  std::string result = path;
  g_free(path);
  return result;
}

std::string FakeUsbKeys::PlugCdRom(const FakeKeyTexts& texts, int lun) {
  // The counter is shared by every Plug method, so a CD-ROM plugged first gets "1-1", SCSI
  // "1:0:0:lun" and block "sr1", and a reader plugged next is "2-2".
  const int n = m_next++;
  // These strings must stay alive until Add returns, because the property arrays below hold only
  // their c_str() pointers.
  const std::string vendor = Plain(texts.vendor);
  const std::string vendorEnc = Encoded(texts.vendor);
  const std::string model = Plain(texts.model);
  const std::string modelEnc = Encoded(texts.model);
  const char* usbAttributes[] = {"idVendor", "096e", "idProduct", "0603", nullptr};
  const char* usbProperties[] = {"DEVTYPE", "usb_device", "ID_SERIAL_SHORT", texts.serial.c_str(), nullptr};
  const std::string usb = Add("usb", "1-" + std::to_string(n), "", usbAttributes, usbProperties);
  const char* none[] = {nullptr};
  const char* scsiProperties[] = {"DEVTYPE", "scsi_device", nullptr};
  // The SCSI device hangs below the USB device and the block device below it, so removing the USB
  // path takes the whole chain.
  const std::string scsi = Add("scsi", std::to_string(n) + ":0:0:" + std::to_string(lun), usb, none, scsiProperties);
  const char* blockAttributes[] = {"removable", "1", nullptr};
  const char* blockProperties[] = {"DEVTYPE",
                                   "disk",
                                   "ID_CDROM",
                                   "1",
                                   "ID_BUS",
                                   "usb",
                                   "ID_VENDOR",
                                   vendor.c_str(),
                                   "ID_VENDOR_ENC",
                                   vendorEnc.c_str(),
                                   "ID_MODEL",
                                   model.c_str(),
                                   "ID_MODEL_ENC",
                                   modelEnc.c_str(),
                                   "ID_REVISION",
                                   texts.revision.c_str(),
                                   "ID_SERIAL_SHORT",
                                   texts.serial.c_str(),
                                   nullptr};
  return Add("block", "sr" + std::to_string(n), scsi, blockAttributes, blockProperties);
}

std::string FakeUsbKeys::PlugReader(const FakeKeyTexts& texts) {
  const int n = m_next++;
  const std::string vendor = Plain(texts.vendor);
  const std::string vendorEnc = Encoded(texts.vendor);
  const std::string model = Plain(texts.model);
  const std::string modelEnc = Encoded(texts.model);
  const char* attributes[] = {"idVendor", "096e", "idProduct", "0608", "bDeviceClass", "00", nullptr};
  const char* properties[] = {"DEVTYPE",
                              "usb_device",
                              "ID_SMARTCARD_READER",
                              "1",
                              "ID_USB_INTERFACES",
                              ":0b0000:",
                              "ID_VENDOR",
                              vendor.c_str(),
                              "ID_VENDOR_ENC",
                              vendorEnc.c_str(),
                              "ID_MODEL",
                              model.c_str(),
                              "ID_MODEL_ENC",
                              modelEnc.c_str(),
                              "ID_REVISION",
                              texts.revision.c_str(),
                              "ID_SERIAL_SHORT",
                              texts.serial.c_str(),
                              nullptr};
  // A reader is a single USB device with no child: the path answered is the one to pass to Unplug.
  return Add("usb", "2-" + std::to_string(n), "", attributes, properties);
}

std::string FakeUsbKeys::PlugDisk(const FakeKeyTexts& texts) {
  const int n = m_next++;
  const char* usbAttributes[] = {"idVendor", "0781", "idProduct", "5567", nullptr};
  const char* usbProperties[] = {"DEVTYPE", "usb_device", "ID_USB_INTERFACES", ":080650:", nullptr};
  const std::string usb = Add("usb", "3-" + std::to_string(n), "", usbAttributes, usbProperties);
  const char* attributes[] = {"removable", "1", nullptr};
  const std::string vendor = Plain(texts.vendor);
  const std::string model = Plain(texts.model);
  const char* properties[] = {"DEVTYPE",      "disk",     "ID_BUS",      "usb",         "ID_VENDOR",
                              vendor.c_str(), "ID_MODEL", model.c_str(), "ID_REVISION", texts.revision.c_str(),
                              nullptr};
  // The letter wraps after 26 keys: n=1 gives "sdb", n=26 gives "sda" again.
  return Add("block", "sd" + std::string(1, static_cast<char>('a' + n % 26)), usb, attributes, properties);
}

void FakeUsbKeys::Unplug(const std::string& path) {
  // The uevent goes out while the device still exists in the bed, so monitors receiving it can
  // still look the device up.
  umockdev_testbed_uevent(m_bed, path.c_str(), "remove");
  umockdev_testbed_remove_device(m_bed, path.c_str());
}

}  // namespace testing_support
