// A roll-up into a directory on a small filesystem (a tmpfs mounted by the
// test) that fills up: the job stops with its message, shows no success
// message, exits non-zero and leaves the existing base as it was. Skipped
// where this process may not mount a filesystem.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDate = "01.07.1999";

// A tmpfs of `bytes` at `dir`, unmounted at the end.
class SmallFilesystem {
 public:
  SmallFilesystem(const std::string& dir, std::size_t bytes) : dir_(dir) {
    fs::create_directories(dir);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  ~SmallFilesystem() {
    if (mounted_ && ::umount(dir_.c_str()) != 0)
      ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  bool mounted() const { return mounted_; }
  // Gives the filesystem `bytes` in all, keeping what it holds.
  bool Resize(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes);
    return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                   options.c_str()) == 0;
  }
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

bool IsWorkTableFile(std::string name) {
  for (char& c : name)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "zebwrap.dbf" || name == "zebwrap.cdx" || name == "zebentr.dbf" ||
         name == "zebentr.cdx";
}

// Bytes of the filesystem that the data files a roll-up with later
// operations carries over take, each in whole 4 KiB pages. The journal, the
// constants and the documents travel filtered, only what stays of them:
// their sizes are taken from a finished new base (`built`), the others'
// from the existing base.
std::size_t CarriedBytes(const e2e::DirectoryFiles& files, const e2e::DirectoryFiles& built) {
  constexpr std::size_t kPage = 4096;
  std::size_t bytes = 0;
  for (const auto& [name, contents] : files) {
    const bool index = name.size() > 4 && (name.ends_with(".CDX") || name.ends_with(".cdx"));
    const bool neverCarried =
        name == "ZEBGLKN.DBF" || name == "ZEBSVPR.DBF" || name == "ZEBSVSK.DBF";
    const bool filtered =
        (name == "ZEBOPER.DBF" || name == "ZEBCONS.DBF" || name == "ZEBDOC.DBF") &&
        built.count(name) == 1;
    const std::size_t size = filtered ? built.at(name).size() : contents.size();
    if (!index && !neverCarried)
      bytes += (size + kPage - 1) / kPage * kPage;
  }
  return bytes;
}

struct FullDiskCase {
  const char* when;
  double share;         // filesystem size as a share of the carried bytes
  const char* message;  // what the job says
};

TEST(FullDiskTest, FillingTheTargetFilesystemStopsTheJobAndLeavesTheBase) {
  e2e::ScratchDir scratch;
  const std::string from = scratch.Sub("old");
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(from, {"--operations", "20000", "--seed", "3"}, &why)) << why;
  // With room enough the job runs to its end; its work tables are then as
  // every later run on this base carries them.
  const e2e::ChildResult roomy = e2e::RunChild(
      e2e::JobCommand(e2e::ProgramPath(), from, scratch.Sub("roomy"), kDate, {"--yes"}));
  ASSERT_TRUE(roomy.exited && roomy.status == 0) << roomy.Describe();
  const e2e::DirectoryFiles before = e2e::ReadDirectoryFiles(from);
  const std::size_t carried = CarriedBytes(before, e2e::ReadDirectoryFiles(scratch.Sub("roomy")));

  const FullDiskCase cases[] = {
      // Room for a part of the files only.
      {"while copying", 0.5, "Не скопирован файл "},
      // The copies fit, the indexes of the new base and the rest do not.
      {"while building the new base", 1.0 + 32768.0 / static_cast<double>(carried),
       "Непоправимая ошибка Базы Данных!"},
  };
  int index = 0;
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE(c.when);
    const std::string mountPoint = scratch.Sub("small-" + std::to_string(index++));
    SmallFilesystem small(mountPoint,
                          static_cast<std::size_t>(static_cast<double>(carried) * c.share));
    if (!small.mounted()) {
      GTEST_SKIP() << "mounting a small tmpfs is not allowed here (" << small.error()
                   << "): the full-disk case needs root with CAP_SYS_ADMIN";
    }
    const std::string to = mountPoint + "/new";

    const e2e::ChildResult run =
        e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));

    EXPECT_TRUE(run.exited && run.status == 1) << run.Describe();
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("Перенос информации завершен успешно"), std::string::npos)
        << run.Describe();
    // The half-built base stays marked, so the next run builds it again.
    EXPECT_FALSE(e2e::FindFileNoCase(to, "zebwrap.run").empty()) << "the target is not marked";
    const e2e::DirectoryFiles after = e2e::ReadDirectoryFiles(from);
    for (const auto& [name, bytes] : before) {
      if (!IsWorkTableFile(name)) {
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name << " changed";
      }
    }
    EXPECT_EQ(after.size(), before.size());
  }
}

// One job into a filesystem of `size` bytes, then, when the disk filled, a
// second one after the space is freed. Returns whether the first one
// succeeded; `mounted` false when no filesystem could be mounted.
bool FillAndRebuild(const e2e::ScratchDir& scratch, const std::string& from, std::size_t size,
                    std::size_t roomy, bool* mounted) {
  SCOPED_TRACE("filesystem of " + std::to_string(size) + " bytes");
  const std::string mountPoint = scratch.Sub("fill-" + std::to_string(size));
  SmallFilesystem small(mountPoint, size);
  *mounted = small.mounted();
  if (!*mounted)
    return false;
  const std::string to = mountPoint + "/new";

  const e2e::ChildResult run =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));

  // Never a crash: the job ends with its own status.
  EXPECT_TRUE(run.exited) << run.Describe();
  EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.Describe();
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
  // The last progress line before the stop tells how far the job came.
  const std::string prefix = "Обработка:  ";
  const std::size_t last = run.err.rfind(prefix);
  std::cout << size << " bytes: status " << run.status << ", "
            << (last == std::string::npos
                    ? std::string("-")
                    : run.err.substr(last + prefix.size(),
                                     run.err.find('\n', last) - last - prefix.size()))
            << std::endl;
  const bool succeeded = run.exited && run.status == 0;
  if (!succeeded) {
    EXPECT_EQ(run.status, 1) << run.Describe();
    EXPECT_EQ(run.err.find("Перенос информации завершен успешно"), std::string::npos)
        << run.Describe();
    const bool said = run.err.find("Непоправимая ошибка Базы Данных!") != std::string::npos ||
                      run.err.find("Не скопирован файл ") != std::string::npos ||
                      run.err.find("Нет возможности") != std::string::npos;
    EXPECT_TRUE(said) << run.Describe();
    EXPECT_FALSE(e2e::FindFileNoCase(to, "zebwrap.run").empty()) << "the target is not marked";
    // Space freed, the next run rebuilds the half-built base from an empty
    // target, whatever the full disk left in it (0-byte tables among them).
    EXPECT_TRUE(small.Resize(roomy));
  }
  const e2e::ChildResult again =
      e2e::RunChild(e2e::JobCommand(e2e::ProgramPath(), from, to, kDate, {"--yes"}));
  EXPECT_TRUE(again.exited && again.status == 0) << again.Describe();
  const e2e::ChildResult check = e2e::CheckRollUp(from, to, kDate);
  EXPECT_TRUE(check.exited && check.status == 0) << check.Describe();
  return succeeded;
}

TEST(FullDiskTest, AtEveryFillPointTheJobStopsWithAMessageAndTheNextRunRebuilds) {
  e2e::ScratchDir scratch;
  const std::string from = scratch.Sub("old");
  std::string why;
  ASSERT_TRUE(e2e::MakeSampleBase(from, {"--operations", "5000", "--seed", "4"}, &why)) << why;
  const e2e::ChildResult fits = e2e::RunChild(
      e2e::JobCommand(e2e::ProgramPath(), from, scratch.Sub("roomy"), kDate, {"--yes"}));
  ASSERT_TRUE(fits.exited && fits.status == 0) << fits.Describe();
  const std::size_t carried =
      CarriedBytes(e2e::ReadDirectoryFiles(from), e2e::ReadDirectoryFiles(scratch.Sub("roomy")));
  const std::size_t roomy = 4 * carried + (8u << 20);
  // Coarse steps from room for part of the copies up to the first size the
  // job fits in, then fine steps over the last coarse one, where the job
  // deletes, packs and writes the opening balances.
  constexpr std::size_t kCoarse = 32 * 1024;
  constexpr std::size_t kFine = 4 * 1024;
  bool mounted = true;
  std::size_t size = carried - 3 * kCoarse;
  int stopped = 0;
  while (!FillAndRebuild(scratch, from, size, roomy, &mounted)) {
    if (!mounted) {
      GTEST_SKIP() << "mounting a small tmpfs is not allowed here: the full-disk case needs root "
                      "with CAP_SYS_ADMIN";
    }
    ++stopped;
    size += kCoarse;
    ASSERT_LT(size, roomy) << "the job never fitted";
  }
  for (std::size_t fine = size - kCoarse + kFine; fine < size; fine += kFine) {
    if (!FillAndRebuild(scratch, from, fine, roomy, &mounted))
      ++stopped;
  }
  EXPECT_GT(stopped, 0) << "no fill point filled the disk";
}

}  // namespace
