/*
 * Builds the lines of a run's log in memory and appends them to a log file on request. Events
 * become timestamped single lines through Add, which AddStart also uses for the opening block of a
 * run. AppendTo writes only what a directory's log does not yet hold, so it can be called
 * repeatedly as the run goes on.
 */
#include "app/run_log.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/version.h"
#include "app/wrap_settings.h"
#include "runtime/file_replacement.h"

namespace {

std::string LocalTimeText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

// A directory as typed, made absolute against the working directory; empty
// stays empty.
std::string AbsolutePath(const std::string& typed) {
  if (typed.empty()) {
    return typed;
  }
  std::error_code error;
  // The error_code overload does not throw for a path error; the typed text is then logged as it
  // stands. Normalizing is purely textual, so "/a/b/../c" becomes "/a/c" without looking at the
  // disk.
  const std::filesystem::path path = std::filesystem::absolute(typed, error);
  return error ? typed : path.lexically_normal().string();
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The CR of a CR LF pair is dropped, so "a\r\nb" gives "a / b" with one separator; a lone CR
    // still gets its own.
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

void RunLog::AddStart(std::string_view frontEnd, std::string_view mode, const WrapParams& params) {
  Add("Запуск", ProgramVersionLine() + ", " + std::string(frontEnd) + ", " + std::string(mode));
  std::error_code error;
  const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
  Add("Процесс", std::to_string(::getpid()) + ", рабочий каталог " +
                     (error ? std::string("?") : workingDirectory.string()));
  for (const SettingsKey& key : SettingsKeys()) {
    Add("Параметр", std::string(key.name) + "=" + params.*key.member);
  }
  Add("Существующая информационная база", AbsolutePath(params.PathFrom));
  Add("Новая информационная база", AbsolutePath(params.PathTo));
}

bool RunLog::AppendTo(const std::string& directory) {
  if (directory.empty()) {
    return false;
  }
  // A directory not seen before starts at 0, so it receives every line.
  std::size_t& appended = appended_[directory];
  std::string path = directory;
  if (path.back() != '/') {
    path += '/';
  }
  path += kRunLogFileName;
  // The settings directory of an installed program does not exist until its
  // first settings are saved; a run before that still leaves its log.
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  std::string bytes;
  for (std::size_t line = appended; line < lines_.size(); ++line) {
    bytes += lines_[line] + "\n";
  }
  if (!AppendByReplacing(path, bytes)) {
    return false;
  }
  // Advanced only after a successful write: with 9 of 12 lines appended, a failure leaves 9 and
  // the next call tries the last three again.
  appended = lines_.size();
  return true;
}
