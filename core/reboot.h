#pragma once
// Restarting the machine after a driver update.

// Kept for the callers' order of steps; the reboot service checks the user's
// right itself, so there is no privilege to adjust.
void EnableShutdownPrivilege();
// Asks the system to reboot. False when the request was refused.
bool RebootSystem();
