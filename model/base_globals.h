// The process-wide objects of the open information base: the one data
// dictionary, the share mode every table is opened in, and the two system
// records while a base is open.
#pragma once

#include <cstdint>

#include "engine/tabula.h"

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
