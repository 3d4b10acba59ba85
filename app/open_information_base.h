// Opening the information base that the dictionary's paths point at.
//
// OpenInformationBase reads the dictionary file "zebwrap.dd", opens the
// fourteen tables of the program in a fixed order, repairs missing data files
// and indexes where it may (exclusive use only), makes the two system-record
// objects g_pSysRec0 and g_pSysRec1 (creating their records in empty tables)
// and keeps the run counter of table 0: raised at every opening, lowered by
// CloseInformationBase, so a counter above zero at opening means that an
// earlier run was cut off while the base was open; the user is then offered
// a re-indexing of the base.
//
// From the opening on, the dictionary's error handler is ThrowDDException:
// every fatal engine error of the job arrives as a CDDException.
#ifndef ZEB_APP_OPEN_INFORMATION_BASE_H_
#define ZEB_APP_OPEN_INFORMATION_BASE_H_

#include "rollup/information_base_opener.h"
#include "rollup/job_ui.h"
#include "runtime/date.h"

// The name of the dictionary file, looked for at the dictionary's system path.
inline constexpr const char* kDictionaryFileName = "zebwrap.dd";

// Opens the base. True when it is open and ready: every table of the list
// open (or passed over after a failure the opening does not know), both
// system records positioned on their record, the run counter raised and
// written. False after a failure, which has been shown through `ui`, except
// for a dictionary file that cannot be read (the engine reports it) and a
// repair that fails. After a false result the dictionary may still be open;
// CloseInformationBase closes it.
//
// `ui` shows the messages and the question 11010, the wait cursor for the
// whole opening and a repaint after each repaired table.
// With `checkRecords` false, the pass over every table's records that
// looks for values their columns cannot hold and for tags that do not list
// the records is left out (a base the roll-up has just built from records
// checked at the opening of the base they came from).
// Preconditions: the dictionary's three paths are set; no base is open.
bool OpenInformationBase(JobUi& ui, bool checkRecords = true);

// Fill the record members of g_pSysRec0 / g_pSysRec1 with the initial values
// of a new base, from the date `today`; nothing when the pointer is null.
void InitSysRecord0(CDate today = CDate::Today());
void InitSysRecord1(CDate today = CDate::Today());

// The opener the roll-up job is handed: OpenInformationBase through the job's
// user interface.
class WrapBaseOpener : public InformationBaseOpener {
 public:
  explicit WrapBaseOpener(JobUi& ui) : ui_(ui) {}
  bool OpenInformationBase() override;
  bool OpenBuiltBase() override;

 private:
  JobUi& ui_;
};

#endif  // ZEB_APP_OPEN_INFORMATION_BASE_H_
