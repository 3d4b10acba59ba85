// CloseInformationBase: the end of work on an open information base.
#ifndef ZEB_ROLLUP_CLOSE_INFORMATION_BASE_H_
#define ZEB_ROLLUP_CLOSE_INFORMATION_BASE_H_

// When the dictionary is open: lowers the run counter of the system record
// (read afresh under a freeze of table 0) that the opening raised, releases
// both system records and closes the dictionary. True when a dictionary was
// open. The job calls it between the two bases; the Execute command after
// every run.
bool CloseInformationBase();

// Ends the work on the open base but keeps it held: lowers the run counter
// as CloseInformationBase does, releases both system records, hands every
// table's buffered writes to the system (so that a copy of the files by
// their names reads what the job left) and puts on disk the files the job
// wrote (the work tables, the system record, what the opening repaired),
// but not those it only read. The tables stay open (and so locked against
// other programs) until CloseInformationBase closes the dictionary. The job
// carries the existing base's files over in between, so that no other job
// can change them while they are copied. True when a dictionary was open.
bool ReleaseInformationBaseForCopy();

#endif  // ZEB_ROLLUP_CLOSE_INFORMATION_BASE_H_
