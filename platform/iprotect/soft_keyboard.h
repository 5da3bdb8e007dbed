#pragma once
// The record CiProtectWrap::CreatePngSoftKeyboard hands out: the keyboard's
// number and its two images (upper and lower case) as texts or null. The
// caller frees each text, then the record, with FreeMemory.

struct _SOFT_KEYBOARD {
  int kbdid;
  char* upper;
  char* lower;
};
