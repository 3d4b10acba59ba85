// A seeded campaign of damage over every table and index of a generated
// base: single flipped bits, truncations, swapped files, and changed bytes
// inside the keys of every index (where the order and the counts of an index
// stay as they were). Whatever the damage, the job either ends in success
// over a new base that the independent checks accept (the roll-up
// recomputed by check_rollup.py from the damaged base's own records, every
// tag of the new base walked by Perl XBase against its records by
// check_tags.py), or stops with a message and exit status 1, a target it
// wrote into marked unfinished. Either way the existing base is as it was
// apart from its work tables, its run counter and the repairs the run
// showed. The counts of each outcome are printed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "01.07.1999";
constexpr const char* kSuccess = "Перенос информации завершен успешно";
constexpr uint32_t kSeed = 20261224;
constexpr int kCases = 330;
constexpr int kWorkers = 2;

enum class DamageKind { kFlip, kTruncate, kSwap, kKeyByte };

// Changed bytes inside keys, per index file.
constexpr int kKeyCasesPerIndex = 6;

struct Damage {
  DamageKind kind = DamageKind::kFlip;
  std::string file;    // the file damaged (the first of a swapped pair)
  std::string other;   // the second of a swapped pair
  std::size_t at = 0;  // flipped or changed byte, or the length cut to
  int bit = 0;
  char value = 0;  // the changed key byte's new value
  std::string Describe() const {
    switch (kind) {
      case DamageKind::kFlip:
        return file + ": bit " + std::to_string(bit) + " of byte " + std::to_string(at);
      case DamageKind::kTruncate:
        return file + ": cut to " + std::to_string(at) + " bytes";
      case DamageKind::kSwap:
        return file + " and " + other + " swapped";
      case DamageKind::kKeyByte:
        return file + ": key byte " + std::to_string(at) + " set to " +
               std::to_string(static_cast<unsigned char>(value));
    }
    return "";
  }
};

uint16_t Le16(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The offsets of the key bytes that the leaf pages of a compound index hold
// (compact leaves keep their keys at the end of the page, below the free
// space), the tag directory's leaf left out; none for a file that is no
// index.
std::vector<std::size_t> KeyBytesOfLeaves(const std::string& cdx) {
  std::vector<std::size_t> bytes;
  constexpr std::size_t kPage = 512;
  if (cdx.size() < 1024)
    return bytes;
  const std::size_t directoryRoot = Le16(cdx, 0) | static_cast<std::size_t>(Le16(cdx, 2)) << 16;
  for (std::size_t page = 1024; page + kPage <= cdx.size(); page += kPage) {
    const uint16_t attribute = Le16(cdx, page);
    if ((attribute != 2 && attribute != 3) || page == directoryRoot)
      continue;
    const std::size_t count = Le16(cdx, page + 2);
    const std::size_t free = Le16(cdx, page + 12);
    const std::size_t perEntry = static_cast<unsigned char>(cdx[page + 23]);
    const std::size_t used = 24 + free + count * perEntry;
    if (count == 0 || perEntry == 0 || used >= kPage)
      continue;
    for (std::size_t at = page + used; at < page + kPage; ++at)
      bytes.push_back(at);
  }
  return bytes;
}

// The damage of every case, drawn from one seed. Every file of the base is
// damaged in turn by flips and cuts; flips fall into the first kilobyte (the
// headers, column descriptors and tag headers) as often as anywhere else.
std::vector<Damage> DrawCases(const e2e::DirectoryFiles& base) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : base)
    names.push_back(name);
  std::mt19937 random(kSeed);
  std::vector<Damage> cases;
  for (int i = 0; i < kCases; ++i) {
    Damage damage;
    const int pick = i % 10;
    damage.kind = pick < 6   ? DamageKind::kFlip
                  : pick < 8 ? DamageKind::kTruncate
                             : DamageKind::kSwap;
    damage.file = names[static_cast<std::size_t>(i) % names.size()];
    const std::size_t size = base.at(damage.file).size();
    switch (damage.kind) {
      case DamageKind::kFlip: {
        const std::size_t range = random() % 2 == 0 ? std::min<std::size_t>(size, 1024) : size;
        damage.at = range == 0 ? 0 : random() % range;
        damage.bit = static_cast<int>(random() % 8);
        break;
      }
      case DamageKind::kTruncate:
        damage.at = size == 0 ? 0 : random() % size;
        break;
      case DamageKind::kSwap:
        do {
          damage.other = names[random() % names.size()];
        } while (damage.other == damage.file);
        break;
      case DamageKind::kKeyByte:
        break;  // drawn below
    }
    cases.push_back(damage);
  }
  // Bytes inside the keys of every index, each set to another character a
  // key may hold.
  for (const auto& [name, bytes] : base) {
    if (!name.ends_with(".CDX") && !name.ends_with(".cdx"))
      continue;
    const std::vector<std::size_t> keys = KeyBytesOfLeaves(bytes);
    for (int i = 0; i < kKeyCasesPerIndex && !keys.empty(); ++i) {
      Damage damage;
      damage.kind = DamageKind::kKeyByte;
      damage.file = name;
      damage.at = keys[random() % keys.size()];
      do {
        damage.value = static_cast<char>(' ' + random() % 95);
      } while (damage.value == bytes[damage.at]);
      cases.push_back(damage);
    }
  }
  return cases;
}

void Apply(const Damage& damage, const std::string& dir) {
  const std::string path = dir + "/" + damage.file;
  std::string bytes = e2e::ReadFile(path);
  switch (damage.kind) {
    case DamageKind::kFlip:
      if (damage.at < bytes.size())
        bytes[damage.at] = static_cast<char>(bytes[damage.at] ^ (1 << damage.bit));
      e2e::WriteFile(path, bytes);
      break;
    case DamageKind::kTruncate:
      e2e::WriteFile(path, bytes.substr(0, damage.at));
      break;
    case DamageKind::kSwap: {
      const std::string other = dir + "/" + damage.other;
      e2e::WriteFile(path, e2e::ReadFile(other));
      e2e::WriteFile(other, bytes);
      break;
    }
    case DamageKind::kKeyByte:
      bytes[damage.at] = damage.value;
      e2e::WriteFile(path, bytes);
      break;
  }
}

// The file name (without extension) of every table of the dictionary, by
// the table's name, as the repair lines name tables.
std::map<std::string, std::string> TableFiles() {
  std::map<std::string, std::string> files;
  const std::string dictionary = e2e::ReadFile(e2e::BinDir() + "/zebwrap.dd");
  std::size_t start = 0;
  while (start < dictionary.size()) {
    std::size_t end = dictionary.find('\n', start);
    if (end == std::string::npos)
      end = dictionary.size();
    const std::string line = dictionary.substr(start, end - start);
    start = end + 1;
    if (line.rfind("T|", 0) != 0)
      continue;
    std::vector<std::string> fields;
    for (std::size_t at = 0, bar; at <= line.size(); at = bar + 1) {
      bar = line.find('|', at);
      if (bar == std::string::npos)
        bar = line.size();
      fields.push_back(line.substr(at, bar - at));
    }
    if (fields.size() > 4)
      files[fields[1]] = fields[4];
  }
  return files;
}

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The files of the existing base that the run's own lines say it wrote:
// the work tables and the run counter always, a table created or started
// afresh, an index rebuilt, and every index after an interrupted run
// answered Yes (upper-case names).
std::set<std::string> FilesTheRunMayChange(const std::string& err) {
  static const std::map<std::string, std::string> tables = TableFiles();
  std::set<std::string> files = {"ZEBWRAP.DBF", "ZEBWRAP.CDX", "ZEBENTR.DBF", "ZEBENTR.CDX"};
  const std::string existing = err.substr(0, err.find("Открытие новой информационной"));
  for (const auto& [table, file] : tables) {
    for (const char* repair : {"Перестроение индекса таблицы ", "Создание отсутствующей таблицы ",
                               "Очистка рабочей таблицы "}) {
      const std::string line = std::string(repair) + table + "\n";
      if (existing.find(line) != std::string::npos) {
        files.insert(Upper(file) + ".CDX");
        files.insert(Upper(file) + ".DBF");
      }
    }
    if (existing.find("Программа была завершена аварийно!") != std::string::npos)
      files.insert(Upper(file) + ".CDX");
  }
  return files;
}

// What changed in the existing base besides what the run may change; empty
// when nothing did. ZEBSYS0 may differ in its run counter only.
std::string UnlistedChanges(const e2e::DirectoryFiles& damaged, const e2e::DirectoryFiles& after,
                            const std::set<std::string>& mayChange) {
  std::string changes;
  for (const auto& [name, bytes] : damaged) {
    if (mayChange.count(Upper(name)) == 1)
      continue;
    if (after.count(name) == 0) {
      changes += name + " removed\n";
    } else if (Upper(name) == "ZEBSYS0.DBF") {
      if (e2e::DbfWithout(after.at(name), {"SYSRUNS"}) != e2e::DbfWithout(bytes, {"SYSRUNS"}))
        changes += name + " changed beyond its run counter\n";
    } else if (after.at(name) != bytes) {
      changes += name + " changed\n";
    }
  }
  for (const auto& entry : after) {
    if (damaged.count(entry.first) == 0 && mayChange.count(Upper(entry.first)) == 0)
      changes += entry.first + " added\n";
  }
  return changes;
}

// The outcome of one case: "success" (checked), "stopped: ..." by its
// message, or a failure of the campaign with its description.
struct Outcome {
  std::string kind;
  bool failed = false;
  std::string why;
};

std::string StopKind(const std::string& err) {
  static const std::pair<const char*, const char*> kMessages[] = {
      {"Поврежден файл данных таблицы", "data file damaged"},
      {"Структура таблицы не соответствует словарю", "structure differs"},
      {"Ошибка открытия индексного файла таблицы", "index does not fit"},
      {"Непоправимая ошибка Базы Данных!", "fatal engine error"},
      {"Ошибка доступа к таблице!", "table access"},
      {"Не скопирован файл", "file not copied"},
      {"Ошибка в словаре", "dictionary"},
      {"Нет возможности перестроить индекс таблицы", "index cannot be rebuilt"},
  };
  for (const auto& [text, kind] : kMessages) {
    if (err.find(text) != std::string::npos)
      return kind;
  }
  return "";
}

e2e::ChildResult CheckTags(const std::string& base) {
  return e2e::RunChild({"/usr/bin/python3", e2e::SourceDir() + "/tests/e2e/check_tags.py",
                        "--dictionary", e2e::BinDir() + "/zebwrap.dd", "--base", base});
}

Outcome RunCase(const Damage& damage, const std::string& pristine, const std::string& dir) {
  const std::string from = dir + "/old";
  const std::string snapshot = dir + "/damaged";
  const std::string to = dir + "/new";
  fs::create_directories(dir);
  fs::copy(pristine, from, fs::copy_options::recursive);
  Apply(damage, from);
  fs::copy(from, snapshot, fs::copy_options::recursive);

  const e2e::DirectoryFiles damaged = e2e::ReadDirectoryFiles(from);

  const e2e::ChildResult run =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));
  Outcome outcome;
  const bool clean = run.err.find("Sanitizer") == std::string::npos &&
                     run.err.find("runtime error") == std::string::npos;
  const std::string changes =
      UnlistedChanges(damaged, e2e::ReadDirectoryFiles(from), FilesTheRunMayChange(run.err));
  if (!changes.empty()) {
    outcome.failed = true;
    outcome.why =
        "the existing base changed beyond the repairs shown:\n" + changes + run.Describe();
  }
  if (run.exited && run.status == 0 && clean && run.err.find(kSuccess) != std::string::npos) {
    const e2e::ChildResult rollUp = e2e::CheckRollUp(snapshot, to, kDate);
    const e2e::ChildResult tags = CheckTags(to);
    // Repairs of the existing base come before the new base is opened (whose
    // indexes are always built there).
    const std::string existing = run.err.substr(0, run.err.find("Открытие новой информационной"));
    outcome.kind = existing.find("Перестроение индекса") != std::string::npos ||
                           existing.find("Создание отсутствующей") != std::string::npos ||
                           existing.find("Очистка рабочей") != std::string::npos
                       ? "success after a repair of the existing base, checked"
                       : "success, checked";
    if (!(rollUp.exited && rollUp.status == 0) || !(tags.exited && tags.status == 0)) {
      outcome.failed = true;
      outcome.why += "success over a base the checks refuse\n" + rollUp.Describe() + "\n" +
                     tags.Describe() + "\n" + run.Describe();
    }
    if (!e2e::FindFileNoCase(to, "zebwrap.run").empty()) {
      outcome.failed = true;
      outcome.why += "a finished base is still marked unfinished\n" + run.Describe();
    }
    return outcome;
  }
  const std::string kind = StopKind(run.err);
  outcome.kind = "stopped: " + (kind.empty() ? std::string("other message") : kind);
  if (!(run.exited && run.status == 1) || !clean || run.err.find(kSuccess) != std::string::npos ||
      kind.empty()) {
    outcome.failed = true;
    outcome.why += "neither a checked success nor a stop with a message\n" + run.Describe();
  }
  // A stop after the job wrote into the target leaves the target marked,
  // so that the next run builds it again.
  if (fs::exists(to) && !e2e::ReadDirectoryFiles(to).empty() &&
      e2e::FindFileNoCase(to, "zebwrap.run").empty()) {
    outcome.failed = true;
    outcome.why += "a stopped target is not marked unfinished\n" + run.Describe();
  }
  return outcome;
}

TEST(DamageCampaignTest, EveryDamagedBaseEndsInACheckedSuccessOrAMessage) {
  e2e::ScratchDir scratch;
  const std::string pristine = scratch.Sub("pristine");
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(pristine, {"--operations", "200", "--seed", "11"}, &why)) << why;
  const std::vector<Damage> cases = DrawCases(e2e::ReadDirectoryFiles(pristine));

  std::vector<Outcome> outcomes(cases.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < cases.size();) {
      const std::string dir = scratch.Sub("case-" + std::to_string(i));
      outcomes[i] = RunCase(cases[i], pristine, dir);
      fs::remove_all(dir);
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back(work);
  for (std::thread& worker : workers)
    worker.join();

  std::map<std::string, int> counts;
  int failures = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ++counts[outcomes[i].kind];
    if (outcomes[i].failed) {
      ++failures;
      ADD_FAILURE() << "case " << i << " (" << cases[i].Describe() << "): " << outcomes[i].why;
    }
  }
  std::cout << "damage campaign, seed " << kSeed << ", " << cases.size() << " cases:\n";
  for (const auto& [kind, count] : counts)
    std::cout << "  " << count << "\t" << kind << "\n";
  std::cout << "  " << failures << "\tfailures" << std::endl;
  EXPECT_EQ(failures, 0);
  // The campaign reaches both ends: some damage is repaired or harmless,
  // some stops the job.
  const int successes =
      counts["success, checked"] + counts["success after a repair of the existing base, checked"];
  EXPECT_GT(successes, 0);
  EXPECT_LT(successes, static_cast<int>(cases.size()));
}

}  // namespace
