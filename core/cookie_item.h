#pragma once
// One cookie read from a Set-Cookie header line; texts in the ANSI code page.
#include <string>
#include <utility>

class CookieItem {
 public:
  CookieItem(std::string name, std::string value, std::string path, std::string domain)
      : m_name(std::move(name)), m_value(std::move(value)), m_path(std::move(path)), m_domain(std::move(domain)) {}

  std::string GetName() const { return m_name; }
  std::string GetValue() const { return m_value; }
  std::string GetPath() const { return m_path; }      // "" when it has no Path
  std::string GetDomain() const { return m_domain; }  // "" when it has no Domain

 private:
  std::string m_name;
  std::string m_value;
  std::string m_path;
  std::string m_domain;
};
