// Last-error codes of the table engine.
//
// Every engine object (CDataDictionary, CTable, CStoreObj) keeps the code of
// its last operation in m_nLastError: 0 after success, one of the negative
// codes below after a failure. Operations report success as their bool
// result (or a non-null pointer); the code says why they failed. Fatal
// conditions also call the dictionary's error handler (see
// data_dictionary.h).
#pragma once

#include <cstdint>

// Success.
inline constexpr int16_t TE_OK = 0;

// Memory could not be allocated.
inline constexpr int16_t TE_NO_MEMORY = -1;
// CDataDictionary::Open was called without a file name.
inline constexpr int16_t TE_NO_FILE_NAME = -2;
// A record or index write failed (New, Update, Delete).
inline constexpr int16_t TE_WRITE_FAILED = -4;
// The dictionary file cannot be opened.
inline constexpr int16_t TE_DICTIONARY_NOT_OPENED = -10;
// The dictionary file has a syntax error.
inline constexpr int16_t TE_DICTIONARY_SYNTAX = -11;
// The data file's columns differ from the dictionary (no rebuild allowed).
inline constexpr int16_t TE_COLUMNS_DIFFER = -12;
// A tag of the dictionary is missing in the index file (no rebuild allowed).
inline constexpr int16_t TE_TAG_MISSING = -14;

// Not a valid table.
inline constexpr int16_t TE_INVALID_TABLE = -30;
// Data file missing (no rebuild allowed), or it could not be created or reopened.
inline constexpr int16_t TE_DATA_FILE = -32;
// Index file cannot be opened (no rebuild allowed), or it could not be created or reopened.
inline constexpr int16_t TE_INDEX_FILE = -33;
// The table is not open.
inline constexpr int16_t TE_TABLE_NOT_OPEN = -34;
// The table is open in the other share mode, or the operation needs exclusive use.
inline constexpr int16_t TE_SHARE_MODE = -35;
// The data file exists but cannot be opened (access denied or in use).
inline constexpr int16_t TE_ACCESS_DENIED = -36;
// The file is not a data file (no rebuild allowed).
inline constexpr int16_t TE_NOT_DATA_FILE = -37;
// The data file holds whole records beyond its header's count (exclusive
// use; never rebuilt, whatever the safety).
inline constexpr int16_t TE_UNCOUNTED_RECORDS = -38;
// A record holds a value its column cannot hold: a date column that is
// neither blank nor a real date, a numeric column that is no number.
inline constexpr int16_t TE_BAD_VALUE = -39;
// A record reached through a tag differs from the tag's key, or is one the
// tag's filter leaves out: the index does not belong to the data.
inline constexpr int16_t TE_KEY_MISMATCH = -40;

// No current record, or the record was not found.
inline constexpr int16_t TE_NO_RECORD = -50;
// A lock could not be obtained in time, or the record is locked.
inline constexpr int16_t TE_LOCKED = -51;
// The change would duplicate a key of a unique index.
inline constexpr int16_t TE_DUPLICATE_KEY = -52;
// The beginning of the table was reached.
inline constexpr int16_t TE_BEGIN_OF_TABLE = -53;
// The end of the table was reached.
inline constexpr int16_t TE_END_OF_TABLE = -54;
// The table is frozen by another freezer or user.
inline constexpr int16_t TE_FROZEN = -55;

// Store objects are attached to the table, or a store object already has a table.
inline constexpr int16_t TE_STORE_OBJS_ATTACHED = -70;
// A store object cannot be attached to a table.
inline constexpr int16_t TE_CANNOT_ATTACH = -71;

// The table has no index.
inline constexpr int16_t TE_NO_INDEX = -91;
// The key is empty.
inline constexpr int16_t TE_EMPTY_KEY = -93;

// Any other failure reported by the table library.
inline constexpr int16_t TE_LIBRARY = -10000;
