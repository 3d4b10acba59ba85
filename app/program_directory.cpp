/*
 * Derives the executable's directory from the /proc/self/exe link and gives directory strings the
 * trailing slash that lets a bare file name be appended.
 */
#include "app/program_directory.h"

#include <filesystem>
#include <system_error>

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || exe.empty())
    return "./";
  return WithDirectorySeparator(exe.parent_path().string());
}

std::string WithDirectorySeparator(std::string dir) {
  if (!dir.empty() && dir.back() != '/')
    dir += '/';
  return dir;
}
