// How a host path is taken apart and put together: '/' between components,
// "/" the root. The DOS rules above the seam and the hosts below it both use
// these, so there is one way to do it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jorlu {

// The components of a relative host path ("a/b" -> {"a", "b"}); empty
// components are dropped.
inline std::vector<std::string> split_host_components(std::string_view relative) {
  std::vector<std::string> components;
  std::size_t i = 0;
  while (i < relative.size()) {
    std::size_t end = relative.find('/', i);
    if (end == std::string_view::npos) end = relative.size();
    if (end > i) components.emplace_back(relative.substr(i, end - i));
    i = end + 1;
  }
  return components;
}

// Appends one component to a host directory path ("/" + "x" is "/x").
inline void append_host_component(std::string& host, std::string_view component) {
  if (host != "/") host += '/';
  host += component;
}

// The directory joined with one name.
inline std::string host_joined(const std::string& directory, std::string_view name) {
  std::string path = directory;
  append_host_component(path, name);
  return path;
}

// The host directory part of a host path ("/a/b" -> "/a", "/a" -> "/").
inline std::string host_parent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The last component of a host path ("/a/b" -> "b").
inline std::string_view host_last_component(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

}  // namespace jorlu
