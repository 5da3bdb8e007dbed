#pragma once
// The size of a 7z archive's header block, read before the archive reader
// parses it. The reader builds every entry of the header in memory before
// the first one is returned, so the header is the one part of a package
// whose cost is paid before anything can be counted: a few hundred KB of
// packed header can name millions of empty entries.
#include <cstdint>
#include <string>

namespace sevenzip {

// True when the header block of the 7z archive at `archivePath` is no larger
// than `maxBytes`: as stored (the start header's NextHeaderSize) and, for a
// packed header, as it unpacks (every unpack size its folders give). False,
// with the reason in `error`, for a larger one, a file that is no 7z archive
// or one whose header lies outside the file.
bool HeaderBlockWithin(const std::string& archivePath, std::uint64_t maxBytes, std::string& error);

}  // namespace sevenzip
