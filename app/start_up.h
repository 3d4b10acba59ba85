// The start-up steps the dialog program and the console front end share.
#ifndef ZEB_APP_START_UP_H_
#define ZEB_APP_START_UP_H_

#include <string>

#include "app/settings_location.h"

struct ProgramPlace {
  std::string directory;  // the program directory, ending in "/"
  SettingsLocation settings;
};

// Where the program and its settings file are.
ProgramPlace LocateProgram();

// Prepares the process for a job: tables are opened for exclusive use, the
// dictionary's system, administrative and user paths all point at the
// program directory (where "zebwrap.dd" lies), and two-digit years take base
// year 1980 with century window 40 (00-39 are 2000-2039, 40-99 are
// 1940-1999).
void PrepareProcess(const std::string& programDirectory);

#endif  // ZEB_APP_START_UP_H_
