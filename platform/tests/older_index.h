// Index parts laid out as older versions wrote them, for the tests that an
// index part of an older version is still read and written right.
#pragma once

#include <gtest/gtest.h>
#include <lmdb.h>

#include <string>

#include "platform/rm_index.h"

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

}  // namespace orbix::platform::test_files
