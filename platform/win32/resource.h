#pragma once
// Resources compiled into the executable, found by type and identifier as
// FindResourceW/LoadResource/SizeofResource find them. The build generates the
// table (cmake/RidorResources.cmake) and registers it once at start.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace win32 {

struct ResourceEntry {
  const wchar_t* type;  // "LANG", "UKEY", "BIN", "ZIPRES", ...
  int id;               // numeric identifier, 0 when the entry is named
  const wchar_t* name;  // name identifier, "" when the entry is numeric
  const unsigned char* data;
  std::size_t size;
};

// An identifier as MAKEINTRESOURCE or a name: numbers and names never match
// each other, names match without regard to case.
class ResourceId {
 public:
  ResourceId(int id) : id_(id) {}                                    // NOLINT: implicit, like MAKEINTRESOURCE
  ResourceId(const wchar_t* name) : id_(0), name_(name) {}           // NOLINT
  ResourceId(std::wstring name) : id_(0), name_(std::move(name)) {}  // NOLINT
  bool IsNumber() const { return name_.empty(); }
  int Number() const { return id_; }
  const std::wstring& Name() const { return name_; }

 private:
  int id_;
  std::wstring name_;
};

// Adds a table of resources; later tables win over earlier ones for the same
// type and identifier, so a test can lay its own entries over the built-in ones.
void RegisterResources(std::span<const ResourceEntry> entries);

// Removes every table registered after the first `keep` tables (tests only).
void TruncateResourceTables(std::size_t keep);
std::size_t ResourceTableCount();

// FindResourceW + LoadResource + SizeofResource in one step: the bytes of the
// resource, or nothing when no such resource exists.
std::optional<std::span<const unsigned char>> FindResource(const ResourceId& id, std::wstring_view type);

}  // namespace win32
