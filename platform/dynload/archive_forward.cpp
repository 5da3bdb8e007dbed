// libarchive's functions the program calls, opened on first use (the
// offline package's 7z archive).
#include <archive.h>
#include <archive_entry.h>

#include "dynload/lazy_library.h"

namespace {
// constinit forces constant initialisation, so g_archive is ready before any dynamic initialiser
// runs. Each function below keeps libarchive's name and signature with C linkage and passes its
// arguments through unchanged.
constinit dynload::LazyLibrary g_archive{RIDOR_SONAME_ARCHIVE};
}  // namespace

extern "C" {

archive* archive_read_new(void) { return DYNLOAD_REAL(g_archive, archive_read_new)(); }

int archive_read_support_format_7zip(archive* reader) {
  return DYNLOAD_REAL(g_archive, archive_read_support_format_7zip)(reader);
}

// blockSize is the number of bytes read from the file at a time; the call returns ARCHIVE_OK or an
// error code whose text archive_error_string gives.
int archive_read_open_filename(archive* reader, const char* path, size_t blockSize) {
  return DYNLOAD_REAL(g_archive, archive_read_open_filename)(reader, path, blockSize);
}

// Returns ARCHIVE_EOF after the last entry; *entry belongs to the reader and stays valid only
// until the next call.
int archive_read_next_header(archive* reader, archive_entry** entry) {
  return DYNLOAD_REAL(g_archive, archive_read_next_header)(reader, entry);
}

// Returns the number of bytes copied, 0 at the end of the current entry, and a negative code on
// error.
la_ssize_t archive_read_data(archive* reader, void* buffer, size_t size) {
  return DYNLOAD_REAL(g_archive, archive_read_data)(reader, buffer, size);
}

int archive_read_free(archive* reader) { return DYNLOAD_REAL(g_archive, archive_read_free)(reader); }

const char* archive_error_string(archive* reader) { return DYNLOAD_REAL(g_archive, archive_error_string)(reader); }

__LA_MODE_T archive_entry_filetype(archive_entry* entry) {
  return DYNLOAD_REAL(g_archive, archive_entry_filetype)(entry);
}

const char* archive_entry_pathname(archive_entry* entry) {
  return DYNLOAD_REAL(g_archive, archive_entry_pathname)(entry);
}

// May return null when the stored name cannot be given as UTF-8.
const char* archive_entry_pathname_utf8(archive_entry* entry) {
  return DYNLOAD_REAL(g_archive, archive_entry_pathname_utf8)(entry);
}

la_int64_t archive_entry_size(archive_entry* entry) { return DYNLOAD_REAL(g_archive, archive_entry_size)(entry); }

// Nonzero only when the header carried a size; otherwise archive_entry_size has no meaning.
int archive_entry_size_is_set(archive_entry* entry) {
  return DYNLOAD_REAL(g_archive, archive_entry_size_is_set)(entry);
}

}  // extern "C"
