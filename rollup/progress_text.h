// The counter texts of the job's long passes: a fixed text followed by the
// counter left-aligned in 10 characters, shown every 100 records and once
// more at the end of the pass with its exact count.
#ifndef ZEB_ROLLUP_PROGRESS_TEXT_H_
#define ZEB_ROLLUP_PROGRESS_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rollup/job_ui.h"

// Records between two progress texts, and between two releases of a
// freezer held over a long pass.
inline constexpr int32_t kProgressEvery = 100;
inline constexpr int32_t kRefreezeEvery = 500;

// `prefix` followed by the counter's decimal text left-aligned in a field of
// 10 characters.
std::string CounterText(std::string_view prefix, int32_t counter);

// Shows CounterText(prefix, counter) when `counter` is a multiple of 100.
void ShowCounterEvery(JobUi& ui, std::string_view prefix, int32_t counter);

// The same for a pass over `total` records, so that the interface can also
// show how far the pass has come.
void ShowCounterEvery(JobUi& ui, std::string_view prefix, int32_t counter, int64_t total);

// At the end of a pass that met `counter` records: its exact count, unless
// the last ShowCounterEvery showed it already (or the pass met none).
void ShowFinalCounter(JobUi& ui, std::string_view prefix, int32_t counter);
void ShowFinalCounter(JobUi& ui, std::string_view prefix, int32_t counter, int64_t total);

#endif  // ZEB_ROLLUP_PROGRESS_TEXT_H_
