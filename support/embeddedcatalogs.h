// The MO catalogues compiled into the program by the build (see
// embedcatalogs.cmake), stored under their relative names, for instance
// "locale/de/LC_MESSAGES/default.mo".
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

struct EmbeddedCatalog {
  std::string_view name;
  const unsigned char* data;
  std::size_t size;
};

std::span<const EmbeddedCatalog> EmbeddedCatalogs();
