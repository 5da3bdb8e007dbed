#pragma once
// One running client per user session: a named mutex, the running instance's
// PID in the per-user Set.ini, and the "show" message a second start sends.
#include <sys/types.h>

#include "win32/kernel_object.h"

// The recorded PID of the running instance (0 when none), read afresh.
int ReadInstancePid();
// atExit false records this process's PID; true removes the record.
void SaveInstancePid(bool atExit);
// Removes the record when this process made it and has not removed it yet:
// a process that ends by a crash leaves no record of a running instance.
void RemoveOwnInstanceRecord();

// Whether `pid` is another live process of this user running this very
// executable: only such a process may be ended in favour of a new start.
bool IsOwnInstance(pid_t pid);

enum class InstanceStart { Run, Exit };

// Applies the rule. A second start whose recorded instance is another live
// process of ours ends that instance and runs; any other second start
// broadcasts "show" and answers Exit. `mutex` receives the mutex handle
// (null when it could not be made).
InstanceStart ApplySingleInstance(win32::HANDLE* mutex);
