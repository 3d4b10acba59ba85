// RecordStream: the records of a data file in record order, read in blocks
// of many records, for passes that read a whole table once (the self-check).
//
// The data file is opened through the table-library layer first, which
// checks its header and takes the shared-use lock; the stream then reads the
// records through a descriptor of its own, a block of many records at a
// time, instead of one read per record.
#ifndef ZEB_ROLLUP_RECORD_STREAM_H_
#define ZEB_ROLLUP_RECORD_STREAM_H_

#include <cstdint>
#include <string>
#include <vector>

#include "xbase/dbf_file.h"

class RecordStream {
 public:
  RecordStream() = default;
  ~RecordStream();
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // Opens `path` (for shared use, read only) and places the stream before
  // its first record. False when it is not a data file that can be read.
  bool Open(const std::string& path);

  // Limits the records to those from number `first` + 1 up to `end` (as
  // the header counts them), before the first Next: a part of the file for
  // a pass that reads the parts side by side.
  void Restrict(uint32_t first, uint32_t end);

  // The next record (record_length() bytes, the deleted mark first), or
  // null at the end; a read that fails or comes short ends the records and
  // sets failed().
  const char* Next();
  // Whether the next call to Next reads a new block: until then the records
  // it returned from the current block stay where they are.
  bool NextReadsBlock() const { return at_ == inBlock_; }
  // The number (from 1) of the record Next returned last.
  uint32_t number() const { return number_; }
  bool failed() const { return failed_; }

  const xbase::DbfFile& file() const { return file_; }
  std::size_t record_length() const { return file_.record_length(); }

 private:
  bool Fill();

  xbase::DbfFile file_;
  int fd_ = -1;
  std::vector<char> block_;
  std::size_t inBlock_ = 0;  // records in the block
  std::size_t at_ = 0;       // the next of them
  uint32_t number_ = 0;
  uint32_t read_ = 0;          // records read into blocks so far
  uint32_t end_ = UINT32_MAX;  // the number after the last record read
  bool failed_ = false;
};

#endif  // ZEB_ROLLUP_RECORD_STREAM_H_
