// The program directory: the directory of the running executable, where the
// engine library, the data dictionary and (when it can be written) the
// settings file lie.
#ifndef ZEB_APP_PROGRAM_DIRECTORY_H_
#define ZEB_APP_PROGRAM_DIRECTORY_H_

#include <string>

// The directory of the running executable, ending in "/"; "./" when the
// system cannot tell it.
std::string ProgramDirectory();

// `dir` with "/" appended, unless it is empty or already ends in "/".
std::string WithDirectorySeparator(std::string dir);

#endif  // ZEB_APP_PROGRAM_DIRECTORY_H_
