#pragma once
// The log of the client process.

// Builds the logger chain onto the client's daily log (core/client_log.h).
// Every line is written, whatever the machine's "EnableLog" value says; the
// value is logged so that a reader sees it.
void InitLog();
