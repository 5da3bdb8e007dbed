#pragma once
// The log of the client process.

// Builds the logger chain writing "testlog_client<date>.log" into the
// per-user data folder. Every line is written, whatever the machine's
// "EnableLog" value says; the value is logged so that a reader sees it.
void InitLog();
