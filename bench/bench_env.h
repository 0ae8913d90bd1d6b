// Shared by the benchmarks: sizes and folders taken from the environment.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench_env {

// A count from the environment variable `name`, else `fallback`.
inline long rowsFromEnv(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

// A folder of this process under $OPCJE_BENCH_DIR, else under the system's
// temporary folder: `name` followed by the process number.
inline std::filesystem::path processFolder(const std::string& name) {
  const char* dir = std::getenv("OPCJE_BENCH_DIR");
  std::filesystem::path base =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
  return base / (name + std::to_string(::getpid()));
}

}  // namespace bench_env
