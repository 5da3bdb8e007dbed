#pragma once
// The PKCS#11 interface with the standard's own names (p11-kit's header in its
// compatibility mode).
#define CRYPTOKI_COMPAT 1
#include <p11-kit/pkcs11.h>
