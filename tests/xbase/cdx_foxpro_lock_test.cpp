// The index lock against a FoxPro-family program's (foxpro_peer.py, a
// script that shares no code with this layer): each side's lock shuts the
// other out, and an attempt refused by the other program keeps this
// engine's own byte until it is granted or given up.
#include <gtest/gtest.h>

#include <string>

#include "cdx_test_support.h"
#include "support/program_peer.h"
#include "support/source_paths.h"
#include "xbase/cdx_index.h"
#include "xbase/dbf_file.h"
#include "xbase/lock_offsets.h"
#include "xbase_test_util.h"

namespace {

using xbase::CdxIndex;
using xbase::CdxLockKind;
using xbase::LockStatus;
using xbase::ShareMode;

const std::string kOwnByte = std::to_string(xbase::kIndexLockOffset);

class CdxFoxProLock : public ::testing::Test {
 protected:
  void SetUp() override {
    data_path_ = dir_.Path("T.dbf");
    index_path_ = dir_.Path("T.cdx");
    {
      xbase::DbfFile data;
      ASSERT_EQ(data.Create(data_path_, cdx_test::ReferenceColumns(), true),
                xbase::OpenStatus::kOpened);
      ASSERT_EQ(
          index_.Create(index_path_, ShareMode::kExclusive, data, cdx_test::ReferenceSpecs(false)),
          xbase::CdxBuildResult::kDone)
          << index_.error_text();
      ASSERT_TRUE(index_.Close());
    }
    ASSERT_EQ(data_.Open(data_path_, ShareMode::kShared), xbase::OpenStatus::kOpened);
    ASSERT_EQ(index_.Open(index_path_, ShareMode::kShared, data_.columns()),
              xbase::OpenStatus::kOpened);
    ASSERT_EQ(peer_.Ask("open " + data_path_ + " " + index_path_), "ok");
  }

  xbase_test::TempDir dir_;
  std::string data_path_;
  std::string index_path_;
  xbase::DbfFile data_;
  CdxIndex index_;
  zeb_test::ProgramPeer peer_{
      {"/usr/bin/python3", zeb_test::SourcePath("tests/support/foxpro_peer.py")}};
};

TEST_F(CdxFoxProLock, OurLockShutsOutTheirReadsAndWrites) {
  ASSERT_EQ(index_.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
  EXPECT_EQ(peer_.Ask("ilock"), "refused");
  EXPECT_EQ(peer_.Ask("irlock"), "refused");
  ASSERT_TRUE(index_.Unlock());
  EXPECT_EQ(peer_.Ask("irlock"), "granted");
  EXPECT_EQ(peer_.Ask("iunlock"), "ok");
  EXPECT_EQ(peer_.Ask("ilock"), "granted");
}

TEST_F(CdxFoxProLock, TheirLockHoldsOursBackWithOurOwnByteKept) {
  for (const char* theirs : {"ilock", "irlock"}) {
    SCOPED_TRACE(theirs);
    ASSERT_EQ(peer_.Ask(theirs), "granted");
    EXPECT_EQ(index_.Lock(CdxLockKind::kChecked), LockStatus::kHeldByAnother);
    // Waiting: our own byte is held, so other processes of this engine
    // queue behind this one.
    EXPECT_EQ(peer_.Ask("probe index " + kOwnByte), "held");
    EXPECT_EQ(index_.Lock(CdxLockKind::kChecked), LockStatus::kHeldByAnother);
    EXPECT_EQ(peer_.Ask("iunlock"), "ok");
    EXPECT_EQ(index_.Lock(CdxLockKind::kChecked), LockStatus::kGranted);
    EXPECT_EQ(peer_.Ask("ilock"), "refused");
    ASSERT_TRUE(index_.Unlock());
    EXPECT_EQ(peer_.Ask("probe index " + kOwnByte), "free");
  }
}

TEST_F(CdxFoxProLock, AWaitGivenUpLetsOurOwnByteGo) {
  ASSERT_EQ(peer_.Ask("ilock"), "granted");
  EXPECT_EQ(index_.Lock(CdxLockKind::kChecked), LockStatus::kHeldByAnother);
  EXPECT_EQ(peer_.Ask("probe index " + kOwnByte), "held");
  index_.CancelLock();
  EXPECT_EQ(peer_.Ask("probe index " + kOwnByte), "free");
  EXPECT_FALSE(index_.locked());
}

}  // namespace
