#pragma once
// A cookie as the framework describes it.
#include "cef/cef_string.h"

struct CefTime {
  int year = 0;
  int month = 0;  // 1-12
  int day_of_week = 0;
  int day_of_month = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

struct CefCookie {
  CefString name;
  CefString value;
  CefString domain;  // empty: a host cookie of the URL it is set for
  CefString path;    // empty: "/"
  bool secure = false;
  bool httponly = false;
  CefTime creation;
  CefTime last_access;
  bool has_expires = false;  // false: the cookie ends with the session
  CefTime expires;           // UTC
};
