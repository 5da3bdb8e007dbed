#pragma once
// Which block routine SHA-1 runs on. The CPU's SHA extensions are used when
// the processor has them; the portable routine is the fallback and can be
// chosen explicitly so that both stay covered on machines that have both.
enum class Sha1CodePath { kPortable, kShaExtensions };

bool Sha1CpuHasShaExtensions();
// Makes later updates of every context use path. False, and nothing changes,
// when path is kShaExtensions and the CPU lacks them.
bool Sha1UseCodePath(Sha1CodePath path);
Sha1CodePath Sha1CurrentCodePath();
