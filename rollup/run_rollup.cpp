#include "rollup/run_rollup.h"

// PLACEHOLDER until the job's steps exist: says so and stops.
bool RunRollUp(JobUi& ui, WrapJob& /*job*/, std::string /*pathFrom*/, std::string /*pathTo*/) {
  ui.MessageBox("Свертка остатков в этой сборке программы еще не реализована.",
                MessageButtons::MB_OK, MessageIcon::MI_STOP);
  return false;
}

// PLACEHOLDER: nothing opens an information base yet.
bool CloseInformationBase() {
  return false;
}
