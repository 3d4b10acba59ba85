/*
 * Defines the shared dictionary, share mode and system record pointers.
 */
#include "model/base_globals.h"

CDataDictionary theDictionary(nullptr, nullptr, nullptr, nullptr);
int16_t g_shareMode = SMC_SHARED;
SysRecord0* g_pSysRec0 = nullptr;
SysRecord1* g_pSysRec1 = nullptr;
