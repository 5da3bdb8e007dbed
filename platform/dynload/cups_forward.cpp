// CUPS's functions the program calls, opened on first use (the printer
// list, printer contexts and their jobs).
#include <cups/cups.h>
#include <cups/pwg.h>

#include "dynload/lazy_library.h"

namespace {
// Nothing is opened when this object is built, so it can be a constinit global. The first CUPS
// function the program calls opens the library for every thread and keeps it. If that open fails,
// that first call ends the process with status 127.
constinit dynload::LazyLibrary g_cups{RIDOR_SONAME_CUPS};
}  // namespace

extern "C" {

// Destinations.
int cupsGetDests2(http_t* http, cups_dest_t** dests) { return DYNLOAD_REAL(g_cups, cupsGetDests2)(http, dests); }

// Each forwarding function keeps its own address in a function-local static. The first call of
// cupsGetNamedDest costs one dlsym, later calls go straight to CUPS, and calling it looks up no
// other function here.
cups_dest_t* cupsGetNamedDest(http_t* http, const char* name, const char* instance) {
  return DYNLOAD_REAL(g_cups, cupsGetNamedDest)(http, name, instance);
}

// Whatever cupsGetDests2 or cupsGetNamedDest returned is freed by the same loaded library, since
// all of them resolve through the one handle in g_cups.
void cupsFreeDests(int count, cups_dest_t* dests) { DYNLOAD_REAL(g_cups, cupsFreeDests)(count, dests); }

cups_dinfo_t* cupsCopyDestInfo(http_t* http, cups_dest_t* dest) {
  return DYNLOAD_REAL(g_cups, cupsCopyDestInfo)(http, dest);
}

// Pairs with cupsCopyDestInfo above; both resolve through g_cups's handle.
void cupsFreeDestInfo(cups_dinfo_t* info) { DYNLOAD_REAL(g_cups, cupsFreeDestInfo)(info); }

ipp_attribute_t* cupsFindDestDefault(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* option) {
  return DYNLOAD_REAL(g_cups, cupsFindDestDefault)(http, dest, info, option);
}

int cupsGetDestMediaByName(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* media, unsigned flags,
                           cups_size_t* size) {
  return DYNLOAD_REAL(g_cups, cupsGetDestMediaByName)(http, dest, info, media, flags, size);
}

// Jobs.
ipp_status_t cupsCreateDestJob(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int* jobId, const char* title,
                               int optionCount, cups_option_t* options) {
  // CUPS writes jobId, and the status it returns is passed back unchanged.
  return DYNLOAD_REAL(g_cups, cupsCreateDestJob)(http, dest, info, jobId, title, optionCount, options);
}

http_status_t cupsStartDestDocument(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, int jobId,
                                    const char* documentName, const char* format, int optionCount,
                                    cups_option_t* options, int lastDocument) {
  // The arguments keep the header's order. A job's first document makes separate look-ups here, in
  // cupsWriteRequestData and in cupsFinishDestDocument.
  return DYNLOAD_REAL(g_cups, cupsStartDestDocument)(http, dest, info, jobId, documentName, format, optionCount,
                                                     options, lastDocument);
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
  return DYNLOAD_REAL(g_cups, cupsWriteRequestData)(http, buffer, length);
}

ipp_status_t cupsFinishDestDocument(http_t* http, cups_dest_t* dest, cups_dinfo_t* info) {
  return DYNLOAD_REAL(g_cups, cupsFinishDestDocument)(http, dest, info);
}

ipp_status_t cupsCancelDestJob(http_t* http, cups_dest_t* dest, int jobId) {
  return DYNLOAD_REAL(g_cups, cupsCancelDestJob)(http, dest, jobId);
}

ipp_status_t cupsLastError(void) { return DYNLOAD_REAL(g_cups, cupsLastError)(); }

// Options.
int cupsAddOption(const char* name, const char* value, int count, cups_option_t** options) {
  // The count returned is CUPS's new option count, and *options may be replaced by the call.
  // Callers keep both and free them with cupsFreeOptions.
  return DYNLOAD_REAL(g_cups, cupsAddOption)(name, value, count, options);
}

const char* cupsGetOption(const char* name, int count, cups_option_t* options) {
  return DYNLOAD_REAL(g_cups, cupsGetOption)(name, count, options);
}

void cupsFreeOptions(int count, cups_option_t* options) { DYNLOAD_REAL(g_cups, cupsFreeOptions)(count, options); }

// The print server's connection.
const char* cupsServer(void) { return DYNLOAD_REAL(g_cups, cupsServer)(); }

http_encryption_t cupsEncryption(void) { return DYNLOAD_REAL(g_cups, cupsEncryption)(); }

int ippPort(void) { return DYNLOAD_REAL(g_cups, ippPort)(); }

// timeoutMs and cancel reach CUPS unchanged. A connection made here is ended by httpClose below,
// through the same library.
http_t* httpConnect2(const char* host, int port, http_addrlist_t* addresses, int family, http_encryption_t encryption,
                     int blocking, int timeoutMs, int* cancel) {
  return DYNLOAD_REAL(g_cups, httpConnect2)(host, port, addresses, family, encryption, blocking, timeoutMs, cancel);
}

void httpClose(http_t* http) { DYNLOAD_REAL(g_cups, httpClose)(http); }

// Attributes and media.
size_t ippAttributeString(ipp_attribute_t* attribute, char* buffer, size_t size) {
  return DYNLOAD_REAL(g_cups, ippAttributeString)(attribute, buffer, size);
}

int ippGetResolution(ipp_attribute_t* attribute, int element, int* yResolution, ipp_res_t* units) {
  return DYNLOAD_REAL(g_cups, ippGetResolution)(attribute, element, yResolution, units);
}

ipp_tag_t ippGetValueTag(ipp_attribute_t* attribute) { return DYNLOAD_REAL(g_cups, ippGetValueTag)(attribute); }

// A size with no matching PWG media gives whatever CUPS returns for it, since nothing is checked
// on this side.
pwg_media_t* pwgMediaForSize(int width, int length) { return DYNLOAD_REAL(g_cups, pwgMediaForSize)(width, length); }

}  // extern "C"
