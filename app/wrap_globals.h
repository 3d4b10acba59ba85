// The process-wide objects of the program.
#ifndef ZEB_APP_WRAP_GLOBALS_H_
#define ZEB_APP_WRAP_GLOBALS_H_

#include <cstdint>

#include "engine/tabula.h"

// The record classes of the two system tables. They come with the data
// model; until then only pointers to them are needed.
class SysRecord0;
class SysRecord1;

// The one data dictionary: every table access of the program goes through
// it. Made with no paths and no dictionary file; its destruction at exit
// closes whatever base is still open.
extern CDataDictionary theDictionary;

// How the program opens every table (ShareModeCtl): SMC_SHARED at load,
// SMC_EXCLUSIVE from the start-up on.
extern int16_t g_shareMode;

// The system records of the open information base; null while none is open.
extern SysRecord0* g_pSysRec0;
extern SysRecord1* g_pSysRec1;

#endif  // ZEB_APP_WRAP_GLOBALS_H_
