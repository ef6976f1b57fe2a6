// The record manager side by side with raw LMDB (the same keys, records in a
// sub-database) and SQLite (WAL, prepared statements, the same keys as
// indexed columns) on MOINSERT-shaped files: 196-byte records, three keys.
// Usage: rm_bench [DIRECTORY [RECORDS]]; prints a Markdown table.
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/file_catalog.h"
#include "platform/record_manager.h"
#include "platform/rm_maintenance.h"

namespace fs = std::filesystem;
using namespace orbix::platform;

namespace {

struct Row {
  std::string what;
  double rm = 0, lmdb = 0, sqlite = 0;  // operations per second (0 = not measured)
  std::string unit = "ops/s";
};
std::vector<Row> rows;

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void die(const std::string& what) {
  std::fprintf(stderr, "rm_bench: %s\n", what.c_str());
  std::exit(1);
}

const FileDef& def() {
  static const FileDef* d = find_file_def("MOINSERT");
  if (!d) die("MOINSERT is not in the data dictionary");
  return *d;
}

std::string key_of(const KeyDef& k, const std::string& r) {
  std::string out;
  for (auto s : k.segments) out.append(r, static_cast<size_t>(s.start - 1), static_cast<size_t>(s.length));
  return out;
}

// Record i: a unique key 0 prefix, insertion dates and order numbers spread out.
std::string make_record(uint32_t id) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%04u%012u%04u%04u%05u%02u%02u%02u", id % 5000, id, id % 97, id % 13, id % 99991,
                1 + id % 12, 1 + id % 28, 80 + id % 20);
  std::string r(buf);
  r.resize(196, ' ');
  std::snprintf(buf, sizeof buf, "%05u", id % 77777);
  r.replace(190, 5, buf);
  return r;
}

void check(int rc, const char* what) {
  if (rc != MDB_SUCCESS) die(std::string(what) + ": " + mdb_strerror(rc));
}
void check_sql(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) die(std::string(what) + ": " + sqlite3_errmsg(db));
}

struct Rm {
  std::unique_ptr<RecordManager> rm;
  ParamBlock pb;
  explicit Rm(const std::string& dir, bool durable) {
    RecordManagerOptions o;
    o.data_path = dir + "/";
    o.durable = durable;
    rm = std::make_unique<RecordManager>(o);
    pb.rm_file_name = "MOINSERT";
  }
  void op(int16_t op, int16_t key = 0) {
    pb.rm_operation = op;
    pb.rm_key_number = key;
    rm->call(pb);
    if (pb.rm_error_number) die(pb.rm_error_message);
  }
  std::string& buf() { return rm->buffer(pb.rm_file_number); }
};

struct Lmdb {
  MDB_env* env = nullptr;
  MDB_dbi data = 0;
  std::vector<MDB_dbi> keys;
  Lmdb(const std::string& path, bool durable) {
    check(mdb_env_create(&env), "env");
    mdb_env_set_maxdbs(env, 8);
    mdb_env_set_mapsize(env, size_t{16} << 30);
    check(mdb_env_open(env, path.c_str(), MDB_NOSUBDIR | (durable ? 0 : MDB_NOSYNC), 0664), "open");
    MDB_txn* t;
    check(mdb_txn_begin(env, nullptr, 0, &t), "txn");
    check(mdb_dbi_open(t, "data", MDB_CREATE | MDB_INTEGERKEY, &data), "dbi");
    keys.resize(def().keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
      check(mdb_dbi_open(t, ("key" + std::to_string(k)).c_str(), MDB_CREATE, &keys[k]), "dbi");
    check(mdb_txn_commit(t), "commit");
  }
  ~Lmdb() { mdb_env_close(env); }
  static std::string entry(const std::string& key, uint32_t pos) {
    std::string e = key;
    for (int i = 3; i >= 0; --i) e.push_back(static_cast<char>(pos >> (8 * i)));
    return e;
  }
  // The record position at the end of a key entry.
  static uint32_t position_of(const MDB_val& entry) {
    const auto* e = static_cast<const unsigned char*>(entry.mv_data) + entry.mv_size - 4;
    return (uint32_t{e[0]} << 24) | (uint32_t{e[1]} << 16) | (uint32_t{e[2]} << 8) | e[3];
  }
  void put(MDB_txn* t, uint32_t pos, const std::string& r, const std::string* old) {
    MDB_val k{sizeof pos, &pos}, v{r.size(), const_cast<char*>(r.data())};
    check(mdb_put(t, data, &k, &v, 0), "put");
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string e = entry(key_of(def().keys[i], r), pos);
      if (old) {
        std::string o = entry(key_of(def().keys[i], *old), pos);
        if (o == e) continue;
        MDB_val ok{o.size(), o.data()};
        mdb_del(t, keys[i], &ok, nullptr);
      }
      MDB_val ek{e.size(), e.data()}, ev{0, nullptr};
      check(mdb_put(t, keys[i], &ek, &ev, 0), "put key");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp/orbix_bench";
  uint32_t n = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 1000000;
  fs::remove_all(dir);
  fs::create_directories(dir + "/rm");
  std::mt19937 random(42);
  std::vector<uint32_t> ids(n);
  for (uint32_t i = 0; i < n; ++i) ids[i] = i;
  std::shuffle(ids.begin(), ids.end(), random);  // loaded in random key order
  std::vector<std::string> records(n);
  for (uint32_t i = 0; i < n; ++i) records[i] = make_record(ids[i]);
  const uint32_t lookups = std::min<uint32_t>(n, 300000), updates = std::min<uint32_t>(n, 100000), durable_updates = 1000;
  std::vector<uint32_t> probe(lookups);
  for (auto& p : probe) p = static_cast<uint32_t>(random() % n);
  const KeyDef& key0 = def().keys[0];

  // ---- record manager ----
  Row load{"bulk load (one write per transaction, no fsync)"}, get{"random get_equal (key 0)"},
      scan{"full get_next scan along key 0"}, upd{"random read + update, durable=false"},
      dupd{"random read + update, durable (fsync)"}, open_row{"open, valid index (ms)"}, rebuild_row{"rebuild index (s)"};
  open_row.unit = "ms";
  rebuild_row.unit = "s";
  std::string rmdir = dir + "/rm";
  {
    Rm r(rmdir, false);
    // The dictionary's MOINSERT, an empty data part: its index is made on open.
    {
      FILE* f = std::fopen((rmdir + "/MOINSERT.DAT").c_str(), "w");
      if (!f) die("cannot create " + rmdir + "/MOINSERT.DAT");
      std::fclose(f);
    }
    r.op(op_open);
    load.rm = n / seconds([&] {
      for (uint32_t i = 0; i < n; ++i) {
        r.buf() = records[i];
        r.op(op_insert);
      }
    });
    get.rm = lookups / seconds([&] {
      for (uint32_t p : probe) {
        r.buf() = records[p];
        r.op(op_get_equal);
        if (r.pb.status) die("rm: record not found");
      }
    });
    uint32_t seen = 0;
    scan.rm = n / seconds([&] {
      for (r.op(op_get_first); r.pb.status == 0; r.op(op_get_next)) ++seen;
    });
    if (seen != n) die("rm: scan saw " + std::to_string(seen));
    upd.rm = updates / seconds([&] {
      for (uint32_t i = 0; i < updates; ++i) {
        r.buf() = records[probe[i]];
        r.op(op_get_equal);
        r.buf().replace(100, 8, std::to_string(10000000 + i));
        r.op(op_update);
        if (r.pb.status) die("rm: update failed");
      }
    });
    r.op(op_close);
  }
  {
    Rm r(rmdir, true);
    r.op(op_open);
    dupd.rm = durable_updates / seconds([&] {
      for (uint32_t i = 0; i < durable_updates; ++i) {
        r.buf() = records[probe[i]];
        r.op(op_get_equal);
        r.buf().replace(100, 8, std::to_string(20000000 + i));
        r.op(op_update);
      }
    });
    r.op(op_close);
  }
  {
    Rm r(rmdir, false);
    open_row.rm = 1000 * seconds([&] { r.op(op_open); });
    r.op(op_close);
  }
  {
    RecordManagerOptions o;
    o.data_path = rmdir + "/";
    o.durable = false;
    rebuild_row.rm = seconds([&] { rebuild_index(o, "MOINSERT"); });
    if (!check_file(o, "MOINSERT").ok) die("rm: check failed after the benchmark");
  }

  // ---- raw LMDB ----
  {
    Lmdb l(dir + "/raw.lmdb", false);
    load.lmdb = n / seconds([&] {
      for (uint32_t i = 0; i < n; ++i) {
        MDB_txn* t;
        check(mdb_txn_begin(l.env, nullptr, 0, &t), "txn");
        l.put(t, i + 1, records[i], nullptr);
        check(mdb_txn_commit(t), "commit");
      }
    });
    MDB_txn* rt;
    check(mdb_txn_begin(l.env, nullptr, MDB_RDONLY, &rt), "txn");
    mdb_txn_reset(rt);
    std::string buf;
    get.lmdb = lookups / seconds([&] {
      for (uint32_t p : probe) {
        check(mdb_txn_renew(rt), "renew");
        MDB_cursor* c;
        check(mdb_cursor_open(rt, l.keys[0], &c), "cursor");
        std::string k = Lmdb::entry(key_of(key0, records[p]), 0);
        MDB_val mk{k.size(), k.data()}, mv;
        check(mdb_cursor_get(c, &mk, &mv, MDB_SET_RANGE), "get");
        uint32_t pos = Lmdb::position_of(mk);
        MDB_val dk{sizeof pos, &pos}, dv;
        check(mdb_get(rt, l.data, &dk, &dv), "get data");
        buf.assign(static_cast<const char*>(dv.mv_data), dv.mv_size);
        mdb_cursor_close(c);
        mdb_txn_reset(rt);
      }
    });
    uint32_t seen = 0;
    scan.lmdb = n / seconds([&] {
      check(mdb_txn_renew(rt), "renew");
      MDB_cursor* c;
      check(mdb_cursor_open(rt, l.keys[0], &c), "cursor");
      MDB_val mk, mv;
      for (int rc = mdb_cursor_get(c, &mk, &mv, MDB_FIRST); rc == 0; rc = mdb_cursor_get(c, &mk, &mv, MDB_NEXT)) {
        uint32_t pos = Lmdb::position_of(mk);
        MDB_val dk{sizeof pos, &pos}, dv;
        check(mdb_get(rt, l.data, &dk, &dv), "get data");
        buf.assign(static_cast<const char*>(dv.mv_data), dv.mv_size);
        ++seen;
      }
      mdb_cursor_close(c);
      mdb_txn_reset(rt);
    });
    mdb_txn_abort(rt);
    auto update_loop = [&](uint32_t count, uint32_t salt) {
      for (uint32_t i = 0; i < count; ++i) {
        MDB_txn* t;
        check(mdb_txn_begin(l.env, nullptr, 0, &t), "txn");
        // find by key 0 as the record manager does
        MDB_cursor* c;
        check(mdb_cursor_open(t, l.keys[0], &c), "cursor");
        std::string k = Lmdb::entry(key_of(key0, records[probe[i]]), 0);
        MDB_val mk{k.size(), k.data()}, mv;
        check(mdb_cursor_get(c, &mk, &mv, MDB_SET_RANGE), "get");
        uint32_t pos = Lmdb::position_of(mk);
        mdb_cursor_close(c);
        MDB_val dk{sizeof pos, &pos}, dv;
        check(mdb_get(t, l.data, &dk, &dv), "get data");
        std::string old(static_cast<const char*>(dv.mv_data), dv.mv_size), now = old;
        now.replace(100, 8, std::to_string(salt + i));
        l.put(t, pos, now, &old);
        check(mdb_txn_commit(t), "commit");
      }
    };
    upd.lmdb = updates / seconds([&] { update_loop(updates, 10000000); });
    if (seen != n) die("lmdb: scan saw " + std::to_string(seen));
  }
  {
    Lmdb l(dir + "/raw.lmdb", true);
    dupd.lmdb = durable_updates / seconds([&] {
      for (uint32_t i = 0; i < durable_updates; ++i) {
        MDB_txn* t;
        check(mdb_txn_begin(l.env, nullptr, 0, &t), "txn");
        uint32_t pos = 1 + probe[i];
        MDB_val dk{sizeof pos, &pos}, dv;
        check(mdb_get(t, l.data, &dk, &dv), "get data");
        std::string old(static_cast<const char*>(dv.mv_data), dv.mv_size), now = old;
        now.replace(100, 8, std::to_string(20000000 + i));
        l.put(t, pos, now, &old);
        check(mdb_txn_commit(t), "commit");
      }
    });
  }
  open_row.lmdb = 1000 * seconds([&] { Lmdb again(dir + "/raw.lmdb", false); });

  // ---- SQLite ----
  {
    sqlite3* db;
    check_sql(sqlite3_open((dir + "/sqlite.db").c_str(), &db), db, "open");
    check_sql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;"
                               "CREATE TABLE r(pos INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, k2 BLOB, rec BLOB);"
                               "CREATE INDEX r0 ON r(k0, pos); CREATE INDEX r1 ON r(k1, pos); CREATE INDEX r2 ON r(k2, pos);",
                           nullptr, nullptr, nullptr), db, "schema");
    sqlite3_stmt *ins, *sel, *up, *all;
    check_sql(sqlite3_prepare_v2(db, "INSERT INTO r VALUES(?,?,?,?,?)", -1, &ins, nullptr), db, "prepare");
    check_sql(sqlite3_prepare_v2(db, "SELECT pos, rec FROM r WHERE k0=? ORDER BY pos LIMIT 1", -1, &sel, nullptr), db, "prepare");
    check_sql(sqlite3_prepare_v2(db, "UPDATE r SET rec=?, k1=?, k2=? WHERE pos=?", -1, &up, nullptr), db, "prepare");
    check_sql(sqlite3_prepare_v2(db, "SELECT rec FROM r ORDER BY k0, pos", -1, &all, nullptr), db, "prepare");
    auto bind = [](sqlite3_stmt* s, int i, const std::string& v) { sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); };
    load.sqlite = n / seconds([&] {
      for (uint32_t i = 0; i < n; ++i) {
        sqlite3_bind_int64(ins, 1, i + 1);
        for (int k = 0; k < 3; ++k) bind(ins, 2 + k, key_of(def().keys[static_cast<size_t>(k)], records[i]));
        bind(ins, 5, records[i]);
        check_sql(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
      }
    });
    std::string buf;
    get.sqlite = lookups / seconds([&] {
      for (uint32_t p : probe) {
        bind(sel, 1, key_of(key0, records[p]));
        if (sqlite3_step(sel) != SQLITE_ROW) die("sqlite: not found");
        buf.assign(static_cast<const char*>(sqlite3_column_blob(sel, 1)), static_cast<size_t>(sqlite3_column_bytes(sel, 1)));
        sqlite3_reset(sel);
      }
    });
    uint32_t seen = 0;
    scan.sqlite = n / seconds([&] {
      while (sqlite3_step(all) == SQLITE_ROW) {
        buf.assign(static_cast<const char*>(sqlite3_column_blob(all, 0)), static_cast<size_t>(sqlite3_column_bytes(all, 0)));
        ++seen;
      }
      sqlite3_reset(all);
    });
    auto update_loop = [&](uint32_t count, uint32_t salt) {
      for (uint32_t i = 0; i < count; ++i) {
        bind(sel, 1, key_of(key0, records[probe[i]]));
        if (sqlite3_step(sel) != SQLITE_ROW) die("sqlite: not found");
        int64_t pos = sqlite3_column_int64(sel, 0);
        std::string rec(static_cast<const char*>(sqlite3_column_blob(sel, 1)), static_cast<size_t>(sqlite3_column_bytes(sel, 1)));
        sqlite3_reset(sel);
        rec.replace(100, 8, std::to_string(salt + i));
        bind(up, 1, rec);
        bind(up, 2, key_of(def().keys[1], rec));
        bind(up, 3, key_of(def().keys[2], rec));
        sqlite3_bind_int64(up, 4, pos);
        check_sql(sqlite3_step(up), db, "update");
        sqlite3_reset(up);
      }
    };
    upd.sqlite = updates / seconds([&] { update_loop(updates, 10000000); });
    check_sql(sqlite3_exec(db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr), db, "pragma");
    dupd.sqlite = durable_updates / seconds([&] { update_loop(durable_updates, 20000000); });
    for (auto* s : {ins, sel, up, all}) sqlite3_finalize(s);
    sqlite3_close(db);
    if (seen != n) die("sqlite: scan saw " + std::to_string(seen));
  }

  rows = {load, get, scan, upd, dupd, open_row, rebuild_row};
  std::printf("%u records of %d bytes, MOINSERT keys (3), loaded in random key order\n\n", n, def().record_length);
  std::printf("| measure | record manager | raw LMDB | SQLite (WAL) | unit |\n|---|---:|---:|---:|---|\n");
  auto cell = [](double v) {
    char b[32];
    if (v == 0) return std::string("-");
    std::snprintf(b, sizeof b, v >= 100 ? "%.0f" : "%.2f", v);
    return std::string(b);
  };
  for (const Row& r : rows)
    std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), cell(r.rm).c_str(), cell(r.lmdb).c_str(), cell(r.sqlite).c_str(), r.unit.c_str());
  fs::remove_all(dir);
  return 0;
}
