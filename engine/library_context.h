// The table-library context of an open dictionary: how the table library
// opens, locks and writes files for the dictionary's tables. Created when a
// dictionary file has been read and released when the dictionary closes.
#pragma once

struct CLibraryContext {
  // A key change that would duplicate a key of a unique tag is refused.
  bool refuseDuplicateKeys = true;
  // A data file is opened without its production index; the table opens
  // the index itself.
  bool openProductionIndex = false;
  // Lock attempts per call; the engine decides how long to retry.
  int lockAttempts = 1;
  // Creating a file replaces any file of that name.
  bool replaceOnCreate = true;
  // Writes are buffered only for tables in exclusive use.
  bool bufferWritesOnlyExclusive = true;
  // Reading a record number that does not exist answers "no such record"
  // rather than an error.
  bool missingRecordIsNoRecord = true;
  // Files are opened for exclusive use (set for each open by the table).
  bool openExclusive = false;
};
