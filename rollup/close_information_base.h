// CloseInformationBase: the end of work on an open information base.
#ifndef ZEB_ROLLUP_CLOSE_INFORMATION_BASE_H_
#define ZEB_ROLLUP_CLOSE_INFORMATION_BASE_H_

// When the dictionary is open: lowers the run counter of the system record
// (read afresh under a freeze of table 0) that the opening raised, releases
// both system records and closes the dictionary. True when a dictionary was
// open. The job calls it between the two bases; the Execute command after
// every run.
bool CloseInformationBase();

#endif  // ZEB_ROLLUP_CLOSE_INFORMATION_BASE_H_
