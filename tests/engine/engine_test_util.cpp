/*
 * Collects the calls made to a dictionary's error handler and message box in vectors at file
 * level, since neither callback is passed a recorder. All Recorder objects therefore share one set
 * of records, and constructing another one drops what was collected so far.
 */
#include "engine_test_util.h"

namespace engine_test {

namespace {

std::vector<ErrorHandlerCall> g_handled;
std::vector<MessageBoxCall> g_boxes;
int g_sequence = 0;

void RecordError(CDatabaseStaticObj* object, int16_t code) {
  g_handled.push_back({object, code, g_sequence++});
}

void RecordBox(const char* caption, const char* text) {
  g_boxes.push_back({caption, text, g_sequence++});
}

}  // namespace

Recorder::Recorder() {
  Reset();
}

void Recorder::Install(CDataDictionary& dictionary) const {
  dictionary.m_pfnErrorHandler = RecordError;
  dictionary.m_pfnMessageBox = RecordBox;
}

void Recorder::Reset() {
  g_handled.clear();
  g_boxes.clear();
  g_sequence = 0;
}

// A reference to the live vector: later calls add to it and Reset() empties it, so copy it to keep
// a snapshot.
const std::vector<ErrorHandlerCall>& Recorder::Handled() {
  return g_handled;
}
const std::vector<MessageBoxCall>& Recorder::Boxes() {
  return g_boxes;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t n = 0; n < lines.size(); ++n) {
    // The separator goes before each line but the first, so an empty list gives an empty text.
    if (n > 0)
      text += "\n";
    text += lines[n];
  }
  return text;
}

std::vector<std::string> SmallDictionary() {
  return {
      "$$TEST|Test dictionary|7",
      "T|ACC|Accounts|A|ZEBACC|1",
      "F|ACC|Account|0|3|0|ACC|C|3|0",
      "F|SUBACC|Subaccount|0|3|0|SUBACC|C|3|0",
      "F|NAME|Name|1|60|0|ACCNAME|C|60|0",
      "I|ACCKEY|Account and subaccount|1|ACC{ACC},SUBACC{SUBACC}|ACCKEY",
      "T|CONS|Constants|U|ZEBCONS|0",
      "F|CONSNO|Number|1|10|0|CONSNO|C|10|0",
  };
}

}  // namespace engine_test
