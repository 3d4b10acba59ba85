/*
 * Supplies the version text, "unknown" when the build defines none.
 */
#include "app/version.h"

#ifndef ZEB_VERSION
#define ZEB_VERSION "unknown"
#endif

const char* ProgramVersion() {
  return ZEB_VERSION;
}

std::string ProgramVersionLine() {
  return std::string("zebwrap ") + ProgramVersion();
}
