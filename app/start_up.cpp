/*
 * Finds the program's paths and sets process-wide state. PrepareProcess changes globals and static
 * date settings, so it has to run before the code that relies on them, with the directory from
 * LocateProgram.
 */
#include "app/start_up.h"

#include "app/program_directory.h"
#include "model/base_globals.h"
#include "runtime/date.h"

ProgramPlace LocateProgram() {
  ProgramPlace place;
  place.directory = ProgramDirectory();
  place.settings = LocateSettingsFile(place.directory);
  return place;
}

void PrepareProcess(const std::string& programDirectory) {
  g_shareMode = SMC_EXCLUSIVE;
  theDictionary.SetSysFilePath(programDirectory.c_str());
  theDictionary.SetAdmFilePath(programDirectory.c_str());
  theDictionary.SetUserFilePath(programDirectory.c_str());
  CDate::SetBaseYear(1980);
  CDate::SetCenturyWindow(40);
}
