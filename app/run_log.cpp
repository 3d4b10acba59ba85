/*
 * Collects time-stamped lines in memory and writes them out in one later step. Add stamps each
 * event with the injected clock and flattens its text, AddStart feeds it the version and the
 * parameters, and AppendTo puts the collected lines at the end of the log file. The lines stay in
 * the object afterwards, so a second AppendTo would append them again.
 */
#include "app/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/version.h"
#include "app/wrap_settings.h"

namespace {

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

// write may take fewer bytes than asked, so the loop resumes at the first unwritten byte. On
// failure part of the text may already be in the file.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In a CR LF pair only the line feed yields the separator: "a\r\nb" becomes "a / b". A lone
    // carriage return gets its own.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    if (text[i] == '\n' || text[i] == '\r') {
      line += " / ";
    } else {
      line += text[i];
    }
  }
  return line;
}

RunLog::RunLog(Clock clock) : clock_(std::move(clock)) {}

void RunLog::Add(std::string_view event, std::string_view text) {
  lines_.push_back(LocalTimeText(clock_()) + " " + std::string(event) + ": " + OneLine(text));
}

void RunLog::AddStart(std::string_view mode, const WrapParams& params) {
  Add("Запуск", ProgramVersionLine() + ", " + std::string(mode));
  for (const SettingsKey& key : SettingsKeys()) {
    Add("Параметр", std::string(key.name) + "=" + params.*key.member);
  }
}

bool RunLog::AppendTo(const std::string& directory) const {
  if (directory.empty()) {
    return false;
  }
  std::string path = directory;
  if (path.back() != '/') {
    path += '/';
  }
  path += kRunLogFileName;
  // The settings directory of an installed program does not exist until its
  // first settings are saved; a run before that still leaves its log.
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    return false;
  }
  std::string bytes;
  for (const std::string& line : lines_) {
    bytes += line + "\n";
  }
  const bool written = WriteAll(fd, bytes);
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  return ::close(fd) == 0 && written;
}
