// Helpers of the engine suites: dictionary texts to write into a temporary
// directory, and the engine's error handler and message box captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tabula.h"
#include "support/temp_dir.h"

namespace engine_test {

using zeb_test::TempDir;

// What the engine reported through the error handler and the message box.
// Each call carries its place among all recorded calls, from 0, so that a
// test can tell which came first.
struct ErrorHandlerCall {
  CDatabaseStaticObj* object;
  int16_t code;
  int sequence;
};
struct MessageBoxCall {
  std::string caption;
  std::string text;
  int sequence;
};

// Installs recording functions into a dictionary; the records are cleared by
// Reset() and at construction.
class Recorder {
 public:
  Recorder();
  void Install(CDataDictionary& dictionary) const;
  static void Reset();
  static const std::vector<ErrorHandlerCall>& Handled();
  static const std::vector<MessageBoxCall>& Boxes();
};

// The lines joined with "\n" (no line feed after the last).
std::string Lines(const std::vector<std::string>& lines);

// A short valid dictionary, in ASCII, for tests that change one line of it:
//   0 header, 1 table ACC (A, ZEBACC, 1), 2-4 fields ACC SUBACC NAME, 5 index
//   ACCKEY (ACC, SUBACC), 6 table CONS (U, ZEBCONS, 0), 7 field CONSNO.
std::vector<std::string> SmallDictionary();

}  // namespace engine_test
