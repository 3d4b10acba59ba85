// InformationBaseOpener: how the roll-up job opens an information base.
//
// The job opens two bases in turn, first the existing one and then the new
// one, after pointing the dictionary's administrative and user paths at the
// base's directory. The opening itself (the tables, their repair, the system
// records and the run counter) belongs to the application, which hands the
// job an opener; tests may hand it one of their own.
#ifndef ZEB_ROLLUP_INFORMATION_BASE_OPENER_H_
#define ZEB_ROLLUP_INFORMATION_BASE_OPENER_H_

class InformationBaseOpener {
 public:
  virtual ~InformationBaseOpener() = default;

  // Opens the base the dictionary's paths point at. True when it is open and
  // ready; false after a failure, which has already been shown to the user.
  virtual bool OpenInformationBase() = 0;

  // Opens the new base the job has just built in an empty target from the
  // files of the existing base, whose opening read and checked every record
  // (and which the job held until the files were carried over): its records
  // are not read through once more before the job goes on. Every index of
  // such a base is built at this opening. By default the same as
  // OpenInformationBase.
  virtual bool OpenBuiltBase() { return OpenInformationBase(); }
};

#endif  // ZEB_ROLLUP_INFORMATION_BASE_OPENER_H_
