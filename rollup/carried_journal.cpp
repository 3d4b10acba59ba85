#include "rollup/carried_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/index.h"
#include "engine/table.h"
#include "model/base_globals.h"
#include "model/operation_record.h"
#include "model/table_numbers.h"
#include "rollup/delete_operations.h"
#include "rollup/descriptor.h"
#include "xbase/cdx_tag.h"
#include "xbase/dbf_file.h"

namespace {

constexpr std::string_view kNotCopied = "Не скопирован файл ";
constexpr size_t kHeaderPrefixLength = 32;
constexpr char kEndOfFile = 0x1a;
// Records read and written per system call.
constexpr size_t kBlockBytes = 1 << 20;

bool ReadFully(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got <= 0) {
      return false;
    }
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteFully(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

uint32_t Little32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

uint16_t Little16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}

void PutLittle32(char* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  }
}

// Rewrites the header's first bytes as the table library writes them when
// it packs a table (the date of the last change, the counts).
bool RewriteHeaderAsPacked(const std::string& path) {
  xbase::DbfFile data;
  if (data.Open(path, xbase::ShareMode::kExclusive) != xbase::OpenStatus::kOpened) {
    return false;
  }
  const bool ok = data.SetProductionIndex(data.has_production_index());
  return data.Close() && ok;
}

}  // namespace

void CarriedJournal::Begin(uint32_t records) {
  Forget();
  kept_.assign(records, false);
}

void CarriedJournal::Forget() {
  kept_.clear();
  keptCount_ = 0;
  dropped_ = 0;
  documents_.clear();
  ready_ = false;
  noted_ = true;
}

void CarriedJournal::Note(const OperationRecord& operation, CDate rollUpDate) {
  const int32_t record = operation.GetLongVal();
  if (record <= 0 || static_cast<size_t>(record) > kept_.size()) {
    // A record the header does not count: the journal travels whole.
    noted_ = false;
    return;
  }
  if (operation.m_date >= rollUpDate) {
    kept_[static_cast<size_t>(record) - 1] = true;
    ++keptCount_;
    return;
  }
  ++dropped_;
  if (operation.m_kind != kDocumentOperationKind) {
    return;
  }
  // The key the deletion pass would meet the operation under.
  CTable* table = theDictionary.GetTable(kOperationsTable);
  const xbase::CdxTag* tag = table->GetIndex(kOperationKeyIndex)->m_pTag;
  std::string key(static_cast<size_t>(tag->key_length()), '\0');
  tag->KeyOf(reinterpret_cast<const uint8_t*>(table->m_pOpenState->record.data()),
             reinterpret_cast<uint8_t*>(key.data()));
  documents_.push_back({std::move(key), record, DocumentCodeOf(operation)});
}

void CarriedJournal::End() {
  ready_ = noted_;
}

std::vector<std::string> CarriedJournal::DocumentCodes() const {
  std::vector<const DocumentOperation*> order;
  order.reserve(documents_.size());
  for (const DocumentOperation& d : documents_) {
    order.push_back(&d);
  }
  // Equal keys follow in record-number order, as a tag lists them.
  std::sort(order.begin(), order.end(), [](const DocumentOperation* a, const DocumentOperation* b) {
    return a->key != b->key ? a->key < b->key : a->record < b->record;
  });
  std::vector<std::string> codes;
  codes.reserve(order.size());
  for (const DocumentOperation* d : order) {
    codes.push_back(d->code);
  }
  return codes;
}

// Writes the header with `kept` records, the records of `from` (after its
// header) that `keep` marks, and the end-of-file mark.
bool CarriedJournal::WriteKept(int from, const std::string& target, std::vector<char> header,
                               uint16_t recordLength) const {
  Descriptor to(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!to.ok()) {
    return false;
  }
  PutLittle32(header.data() + 4, keptCount_);
  bool ok = WriteFully(to.get(), header.data(), header.size());
  const size_t perBlock = std::max<size_t>(1, kBlockBytes / recordLength);
  std::vector<char> in(perBlock * recordLength);
  std::vector<char> out;
  out.reserve(in.size());
  uint32_t written = 0;
  const size_t records = kept_.size();
  for (size_t first = 0; ok && first < records; first += perBlock) {
    const size_t count = std::min(perBlock, records - first);
    ok = ReadFully(from, in.data(), count * recordLength);
    out.clear();
    for (size_t i = 0; ok && i < count; ++i) {
      if (kept_[first + i]) {
        const auto begin = in.begin() + static_cast<ptrdiff_t>(i * recordLength);
        out.insert(out.end(), begin, begin + recordLength);
        ++written;
      }
    }
    ok = ok && WriteFully(to.get(), out.data(), out.size());
  }
  ok = ok && written == keptCount_ && WriteFully(to.get(), &kEndOfFile, 1);
  return ok && ::fsync(to.get()) == 0;
}

CopyOutcome CarriedJournal::Copy(JobUi& ui, const std::string& source,
                                 const std::string& target) const {
  if (!ready_) {
    return CopyOutcome::kCannotOpen;
  }
  Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  char prefix[kHeaderPrefixLength];
  if (!from.ok() || !ReadFully(from.get(), prefix, sizeof prefix)) {
    return CopyOutcome::kCannotOpen;
  }
  const uint16_t headerLength = Little16(prefix + 8);
  const uint16_t recordLength = Little16(prefix + 10);
  if (Little32(prefix + 4) != kept_.size() || headerLength < sizeof prefix || recordLength == 0) {
    return CopyOutcome::kCannotOpen;
  }
  std::vector<char> header(headerLength);
  std::memcpy(header.data(), prefix, sizeof prefix);
  if (!ReadFully(from.get(), header.data() + sizeof prefix, headerLength - sizeof prefix)) {
    return CopyOutcome::kCannotOpen;
  }
  bool ok = WriteKept(from.get(), target, std::move(header), recordLength) &&
            RewriteHeaderAsPacked(target);
  struct stat info {};
  ok = ok && ::stat(target.c_str(), &info) == 0 &&
       static_cast<uint64_t>(info.st_size) ==
           headerLength + static_cast<uint64_t>(keptCount_) * recordLength + 1;
  if (!ok) {
    ui.MessageBox(std::string(kNotCopied) + source);
    return CopyOutcome::kNotCopied;
  }
  return CopyOutcome::kCopied;
}
