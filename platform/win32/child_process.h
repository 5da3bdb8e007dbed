#pragma once
// Starting other programs (CreateProcessW, ShellExecuteExW) and ending a
// process with its descendants. A program is always started from an argument
// list, never through a shell, so no argument text can change what runs.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "win32/scalar_types.h"

namespace win32 {

// Starts argv[0] (looked up in PATH when it holds no "/") with argv. The
// start counts when the program was executed and did not fail within
// `settle`: an exit with a non-zero status or by a signal in that time (an
// elevation that was refused, a program that could not start) is a failure.
// The child is reaped in the background. False when it did not start.
bool StartProgram(const std::vector<std::wstring>& argv, std::chrono::milliseconds settle, pid_t* pid = nullptr);

// ShellExecuteExW with an argument list: verb "runas" starts the file
// elevated (pkexec); a URL, or a file that is not an executable program, is
// opened by the desktop's default handler (xdg-open, one argument); an
// executable file runs itself. TRUE when it started (see StartProgram).
BOOL ShellExecuteExW(const wchar_t* verb, const std::wstring& file, const std::vector<std::wstring>& args,
                     std::chrono::milliseconds settle = std::chrono::milliseconds(300));

// Ends the process and every process descended from it (SIGKILL, children
// first stopped so that none escapes by forking). False when pid is not a
// running process.
bool KillProcessTree(pid_t pid);

// Ends every process descended from this one, this one left running.
void KillChildProcessTrees();

}  // namespace win32
