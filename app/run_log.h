// RunLog: the log of one run of the program, appended to "zebwrap.log" so
// that a bookkeeper can send it to support.
//
// One line per event, UTF-8: the local time, the kind of event and its text,
// with the line feeds of a message shown as " / ", so that every event stays
// on one line:
//   24.12.2026 06:50:01 Сообщение: Перенос информации завершен успешно
#ifndef ZEB_APP_RUN_LOG_H_
#define ZEB_APP_RUN_LOG_H_

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "rollup/wrap_params.h"

inline constexpr const char* kRunLogFileName = "zebwrap.log";

class RunLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  explicit RunLog(Clock clock = [] { return std::chrono::system_clock::now(); });

  // One line: the time, `event`, ": " and `text` on one line.
  void Add(std::string_view event, std::string_view text);
  // The start of a run: the program version, the front end ("диалог",
  // "консоль") and the mode of the job ("свертка", "просмотр", "проверка");
  // the process id and the working directory; the ten parameters as typed,
  // one line each; and both directories made absolute.
  void AddStart(std::string_view frontEnd, std::string_view mode, const WrapParams& params);

  const std::vector<std::string>& Lines() const { return lines_; }

  // Appends the lines not yet appended to `directory`/zebwrap.log (all of
  // them at the first call for a directory); the directory and the file are
  // created when missing (the file never through a symbolic link). False
  // when it cannot be written.
  bool AppendTo(const std::string& directory);

 private:
  Clock clock_;
  std::vector<std::string> lines_;
  // How many of the lines each directory's log holds already.
  std::map<std::string, std::size_t> appended_;
};

// `text` with every line feed (and the carriage return before it) made " / ".
std::string OneLine(std::string_view text);

#endif  // ZEB_APP_RUN_LOG_H_
