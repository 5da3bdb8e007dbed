#pragma once
// The files of resources/ compiled into the executable.

namespace resources {

// Makes the embedded resources findable through win32::FindResource. Called
// once at start-up, before anything loads a resource.
void InstallEmbedded();

}  // namespace resources
