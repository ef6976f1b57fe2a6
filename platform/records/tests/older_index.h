// Index parts laid out as older versions wrote them, for the tests that an
// index part of an older version is still read and written right.
#pragma once

#include <gtest/gtest.h>
#include <lmdb.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/records/internal/rm_index.h"

namespace orbix::platform::test_files {

// Moves "stamp" and "pending" of the index part at `path` back into "meta",
// where index parts made before they moved to the main database keep them.
inline void move_state_to_meta(const std::string& path) {
  auto index = rm::IndexPart::open(path, false);
  ASSERT_TRUE(index);
  rm::WriteTxn txn(*index);
  MDB_dbi main_db = 0;
  ASSERT_EQ(mdb_dbi_open(txn.get(), nullptr, 0, &main_db), MDB_SUCCESS);
  for (std::string name : {"stamp", "pending"}) {
    MDB_val k = rm::mdb_val(name), v;
    int rc = mdb_get(txn.get(), main_db, &k, &v);
    if (rc == MDB_NOTFOUND && name == "pending") continue;  // none since the last rebuild
    ASSERT_EQ(rc, MDB_SUCCESS) << name;
    std::string value(rm::view(v));
    MDB_val nv = rm::mdb_val(value);
    ASSERT_EQ(mdb_put(txn.get(), index->meta(), &k, &nv, 0), MDB_SUCCESS);
    ASSERT_EQ(mdb_del(txn.get(), main_db, &k, nullptr), MDB_SUCCESS);
  }
  txn.commit();
}

// Makes the lock file of the index part at `path` anew with a reader table of
// `slots` (126: as versions before the table was raised made it), and keeps
// the index part open while the result lives, so that every other opener
// takes that table as it finds it. No other process may have it open.
inline std::unique_ptr<rm::IndexPart> lock_file_with_readers(const std::string& path, unsigned slots) {
  std::filesystem::remove(path + "-lock");
  auto index = rm::IndexPart::open(path, false, false, slots);
  EXPECT_TRUE(index && index->reader_table() == slots) << path;
  return index;
}

}  // namespace orbix::platform::test_files
