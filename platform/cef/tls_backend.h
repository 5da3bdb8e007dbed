#pragma once
// GIO's TLS back end (a module such as libgiognutls, with GnuTLS, nettle,
// gmp and p11-kit behind it), loaded once for the life of the process.
//
// Left to itself GIO maps the module twice: the first look at its extension
// point loads every module that implements it only to learn their types and
// closes them straight away, and the first object of such a type opens the
// module again (which then stays, as GIO keeps its default back end). The
// close unmaps GnuTLS and its libraries and the second open maps, relocates
// and initialises them all again. Any thread.
typedef struct _GTlsBackend GTlsBackend;

namespace cef_internal {

// GIO's default TLS back end, its module kept mapped from the first look on
// (the modules of the extension point are held open by this side while GIO
// picks one, then let go: the chosen one stays by GIO's own reference, the
// others go). Call before the first TLS object of the process is made.
GTlsBackend* TlsBackendLoadedOnce();

}  // namespace cef_internal
