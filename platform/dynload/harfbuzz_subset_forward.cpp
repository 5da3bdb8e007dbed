// HarfBuzz's subsetter: the cut of a large font that the skinned windows'
// text is drawn from, made once per font and text and then kept in the cache
// folder. A start that finds its cut neither loads nor relocates it.
// Written by tools/forwarding-functions.
#include <hb-subset.h>

#include "dynload/lazy_library.h"

namespace {
constinit dynload::LazyLibrary g_subset{RIDOR_SONAME_HARFBUZZ_SUBSET};
}  // namespace

extern "C" {

hb_subset_input_t* hb_subset_input_create_or_fail(void) {
  return DYNLOAD_REAL(g_subset, hb_subset_input_create_or_fail)();
}

void hb_subset_input_destroy(hb_subset_input_t* a) { DYNLOAD_REAL(g_subset, hb_subset_input_destroy)(a); }

void hb_subset_input_set_flags(hb_subset_input_t* a, unsigned int b) {
  DYNLOAD_REAL(g_subset, hb_subset_input_set_flags)(a, b);
}

hb_set_t* hb_subset_input_unicode_set(hb_subset_input_t* a) {
  return DYNLOAD_REAL(g_subset, hb_subset_input_unicode_set)(a);
}

hb_face_t* hb_subset_or_fail(hb_face_t* a, const hb_subset_input_t* b) {
  return DYNLOAD_REAL(g_subset, hb_subset_or_fail)(a, b);
}

}  // extern "C"
