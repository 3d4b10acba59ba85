// A dBASE III / FoxPro 2.x data file (.DBF) open for reading and writing:
// its columns, its record count and its records, addressed by record number
// from 1. Sits on File, which owns the descriptor and the locks; the index
// layer reads records through it to build and re-index its tags.
//
// Record n lies at header length + (n - 1) * record length. A record buffer
// is exactly record_length() bytes: the deleted mark at offset 0, then the
// columns at their offsets (Column::offset), as they lie in the file.
//
// Caching. With write buffering on, record writes and header rewrites are
// kept in user space until Flush: in the page cache's blocks when they
// change records it holds, otherwise in a write buffer (written when it
// fills or a read needs it); reads always see them. Records are read through a page
// cache of blocks of whole records (dbf_page_cache.h) whenever no other
// program can change them: in exclusive use, and in shared use while write
// buffering is on (which the engine switches on only while it holds the
// table frozen). Every write goes through the cache as well, so it always
// holds what the file holds; in shared use it is emptied whenever write
// buffering is switched on or off. Otherwise every read goes to the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "xbase/column.h"
#include "xbase/dbf_header.h"
#include "xbase/dbf_locks.h"
#include "xbase/dbf_page_cache.h"
#include "xbase/file.h"
#include "xbase/letter_case.h"

namespace xbase {

enum class ReadStatus {
  kOk,
  kNoSuchRecord,  // number 0 or beyond the record count; the buffer is blanked
  kError,         // a read failed or came short; see error_text()
};

class DbfFile {
 public:
  DbfFile() = default;
  ~DbfFile();  // flushes buffered writes and closes
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  // Opens an existing data file (version byte 3, or F5 hex with memo
  // columns, which are carried but not read). Outcomes: kOpened; kBadFormat
  // for "not a data file" (a malformed header, lengths that contradict the
  // columns, a record count beyond the file's size; error_text() says which);
  // kMissing; kInUse or kAccessDenied when the file exists but cannot be
  // opened; kOutOfMemory. Write buffering starts on in exclusive use, off in
  // shared use.
  //
  // Opened exclusively, a file whose records go on past its header's count
  // (what an appending program cut off between writing a record and the
  // count leaves) is refused with kUncountedRecords: reading it by its count
  // would drop those records, and the header is not ours to repair.
  // counted_records() and records_in_file() then give both counts. In shared
  // use the same picture is an append in progress and is not refused.
  //
  // A table of another dBASE or FoxPro version (Visual FoxPro, dBASE IV or
  // III with memo, ...; dbf_header.h) is a data file all the same, only not
  // one this layer reads: kOtherVersion, with error_text() naming the
  // version, so that nobody takes it for a damaged file and replaces it.
  // A FoxPro table whose version byte names a memo file that is absent is
  // refused the same way: its records are whole, only unreadable here.
  OpenStatus Open(const std::string& path, ShareMode mode, bool read_only = false);

  // After kUncountedRecords: the header's count and the whole records the
  // file holds.
  uint32_t counted_records() const { return counted_records_; }
  uint64_t records_in_file() const { return records_in_file_; }
  // After kOtherVersion: the table's version byte (OtherVersionName names it).
  uint8_t other_version() const { return other_version_; }

  // Creates an empty data file from a column list, replacing any file of
  // that name (also one spelled in another case in the same directory; see
  // file_names.h), and leaves it open. `production_index` sets byte 28 of
  // the header, as FoxPro marks a table that has a production index.
  OpenStatus Create(const std::string& path, const std::vector<ColumnSpec>& columns,
                    bool production_index, ShareMode mode = ShareMode::kExclusive);

  // Flushes buffered writes and closes the file. False when the flush failed
  // (the file is closed all the same).
  bool Close();
  bool is_open() const { return file_.is_open(); }

  const ColumnList& columns() const { return header_.columns; }
  uint16_t record_length() const { return header_.record_length; }
  uint16_t header_length() const { return header_.header_length; }
  uint8_t version() const { return header_.version; }
  DbfDate last_update() const { return header_.last_update; }
  bool has_production_index() const { return header_.production_index; }
  // The code page its text is in, by the header's mark (byte 29).
  CodePage code_page() const { return CodePageOfMark(header_.prefix[kCodePageMarkOffset]); }

  // The record count as last read or written by this object.
  uint32_t record_count() const { return header_.record_count; }
  // Reads the record count afresh from the file header (others may have
  // appended). Buffered writes are flushed first. The page cache is emptied
  // in shared use, and in exclusive use when the count changed.
  bool RefreshRecordCount();
  // For a holder of the append lock in shared use: whole records that the
  // file holds past the header's count (another program appended them and
  // has not yet rewritten the header) become records of this table, so that
  // the next append goes after them, never over them. False when the file
  // cannot be sized.
  bool TakeUncountedRecords();

  // Reads record n into `buffer` (record_length() bytes).
  ReadStatus ReadRecord(uint32_t n, std::span<char> buffer);
  // Reads the `count` records from record `first` on into `buffer` (count
  // times record_length() bytes) in one read of the file, past the page
  // cache: for a pass in record order that takes a run of records at a
  // time. Changes nothing of this object (it keeps no error text), so that
  // threads may read runs of one file at once. Needs every write of this
  // object handed to the file (holds_unwritten_records() false); kError
  // otherwise, as for a read that fails or comes short; kNoSuchRecord when
  // not all of them are within the record count.
  ReadStatus ReadRecords(uint32_t first, uint32_t count, std::span<char> buffer) const;
  // Whether this object holds record writes that the file has not got yet.
  bool holds_unwritten_records() const { return pending_size_ > 0 || cache_.dirty(); }
  // A hint that record n will be read soon: when its bytes are cached, they
  // are fetched into the processor's cache now, so that a walk in an index
  // order does not wait on memory at every record. Changes nothing.
  void PrefetchRecord(uint32_t n) const;
  // Writes record n (1..record_count()) at its place.
  bool WriteRecord(uint32_t n, std::span<const char> record);
  // Writes the record after the last one with the end-of-file byte after
  // it, and rewrites the header with today's date and the new count.
  // `number`, when given, receives the new record's number.
  bool AppendRecord(std::span<const char> record, uint32_t* number = nullptr);

  // A buffer of blanks: a live record with every column empty.
  void BlankRecord(std::span<char> buffer) const;
  static bool IsDeleted(std::span<const char> record);
  static void SetDeleted(std::span<char> record, bool deleted);

  // Removes the records marked deleted, keeping the order of the others,
  // and rewrites the header (today's date, the new count). Rebuilding the
  // tags is the index layer's part.
  bool Pack();
  // Empties the table: write buffering off, one end-of-file byte at the
  // first record's place, the file cut after it, the header rewritten with
  // today's date and count 0; write buffering then as it was.
  bool Zap();
  // Rewrites the header with today's date and the cached record count.
  bool UpdateHeader();
  // Sets or clears the production-index flag (byte 28) and rewrites the
  // header.
  bool SetProductionIndex(bool on);

  // Switching off writes out what is buffered.
  bool SetWriteBuffering(bool on);
  bool write_buffering() const { return write_buffering_; }
  // The most memory the page cache keeps (DbfPageCache::default_limit()
  // unless set); kept across Open and Close. Changed blocks are written
  // out first; false when that failed.
  bool SetCacheLimit(size_t bytes);
  size_t cached_bytes() const { return cache_.cached_bytes(); }
  // Hands buffered writes to the operating system.
  bool Flush();
  // Flushes and puts the file's data on disk (fsync).
  bool Commit();
  // Whether this object wrote to its file since the last Commit (or still
  // holds writes for it): in this opening, or in an earlier one whose
  // writes were handed to the system at Close and never put on disk, such
  // as a table created, closed and opened again. What only read the file
  // needs no Commit.
  bool has_uncommitted_writes() const;

  // A descriptor of its own for reading the records on another thread
  // (File::DuplicateDescriptor); what this object has buffered is not seen
  // through it until Flush.
  int DuplicateDescriptor() const { return file_.DuplicateDescriptor(); }
  // The underlying file.
  File& file() { return file_; }
  // The record locks and the table lock of shared use (dbf_locks.h), by the
  // FoxPro family's scheme for this table's shape.
  DbfLocks& locks() { return locks_; }
  const std::string& path() const { return file_.path(); }
  // Why the last failing operation failed.
  const std::string& error_text() const { return error_text_; }

 private:
  OpenStatus OpenChecked(const std::string& path, ShareMode mode, bool read_only);
  OpenStatus RefuseOtherVersion(const std::string& path, const DbfHeader& header, uint64_t size);
  uint64_t RecordOffset(uint32_t n) const;
  bool ReadCaching() const;
  bool WriteBytes(uint64_t offset, const char* data, size_t size);
  bool ReadBytes(uint64_t offset, char* data, size_t size);
  const char* LoadBlock(uint32_t n);
  // ReadRecord of a record whose block the cache does not hold.
  ReadStatus ReadMissedRecord(uint32_t n, uint64_t offset, std::span<char> buffer);
  bool FlushPending();
  bool WriteDirtyBlocks();
  void PatchPending(uint64_t offset, const char* data, size_t size);
  bool WriteHeaderPrefix();
  void ConfigureLocks();
  // A write of record bytes at `offset` failed: they are lost (a full disk).
  void NoteLostWrite(uint64_t offset);
  // The record count the header may give: never a record that is not
  // wholly in the file, nor one at or after a write that was lost.
  uint32_t CountOnDisk();
  bool Fail(const std::string& what);
  void Reset();
  // Closes file_, remembering whether it held writes not on disk.
  void CloseFile();

  File file_;
  DbfHeader header_;
  bool read_only_ = false;
  bool write_buffering_ = false;
  bool header_dirty_ = false;
  std::string error_text_;
  uint32_t counted_records_ = 0;
  uint64_t records_in_file_ = 0;
  uint8_t other_version_ = 0;
  // An earlier opening's writes were never put on disk (has_uncommitted_writes).
  bool unsynced_earlier_ = false;

  // Buffered writes: one run of contiguous bytes not yet written,
  // file bytes [pending_offset_, +pending_size_).
  std::vector<char> pending_;
  uint64_t pending_offset_ = 0;
  size_t pending_size_ = 0;
  // The offset of the first record bytes whose write failed since the file
  // was opened; UINT64_MAX while none did.
  uint64_t lost_from_ = UINT64_MAX;

  DbfPageCache cache_;
  DbfLocks locks_;

  std::vector<char> scratch_;  // a record and its end-of-file byte
};

}  // namespace xbase
