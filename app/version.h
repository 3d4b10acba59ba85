// The program's version, as the build names it.
#ifndef ZEB_APP_VERSION_H_
#define ZEB_APP_VERSION_H_

#include <string>

// "0.1" and the like.
const char* ProgramVersion();

// "zebwrap 0.1": what --version prints and the run log records.
std::string ProgramVersionLine();

#endif  // ZEB_APP_VERSION_H_
