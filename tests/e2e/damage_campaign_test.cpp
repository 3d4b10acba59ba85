// A seeded campaign of damage over every table and index of a generated
// base: single flipped bits, truncations and swapped files. Whatever the
// damage, the job either ends in success over a new base that the
// independent checks accept (the roll-up recomputed by check_rollup.py from
// the damaged base's own records, every tag of the new base walked by Perl
// XBase against its records by check_tags.py), or stops with a message and
// exit status 1. The counts of each outcome are printed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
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

enum class DamageKind { kFlip, kTruncate, kSwap };

struct Damage {
  DamageKind kind = DamageKind::kFlip;
  std::string file;    // the file damaged (the first of a swapped pair)
  std::string other;   // the second of a swapped pair
  std::size_t at = 0;  // flipped byte, or the length cut to
  int bit = 0;
  std::string Describe() const {
    switch (kind) {
      case DamageKind::kFlip:
        return file + ": bit " + std::to_string(bit) + " of byte " + std::to_string(at);
      case DamageKind::kTruncate:
        return file + ": cut to " + std::to_string(at) + " bytes";
      case DamageKind::kSwap:
        return file + " and " + other + " swapped";
    }
    return "";
  }
};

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
    }
    cases.push_back(damage);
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
  }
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

  const e2e::ChildResult run =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));
  Outcome outcome;
  const bool clean = run.err.find("Sanitizer") == std::string::npos &&
                     run.err.find("runtime error") == std::string::npos;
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
      outcome.why = "success over a base the checks refuse\n" + rollUp.Describe() + "\n" +
                    tags.Describe() + "\n" + run.Describe();
    }
    return outcome;
  }
  const std::string kind = StopKind(run.err);
  outcome.kind = "stopped: " + (kind.empty() ? std::string("other message") : kind);
  if (!(run.exited && run.status == 1) || !clean || run.err.find(kSuccess) != std::string::npos ||
      kind.empty()) {
    outcome.failed = true;
    outcome.why = "neither a checked success nor a stop with a message\n" + run.Describe();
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
