// The record manager side by side with three anchors on MOINSERT-shaped
// files (196-byte records, the dictionary's three keys, loaded in random key
// order, so that a key-order scan visits the data part out of order):
//
//   LMDB-R   LMDB, one sub-database per key, entry = key bytes + position,
//            value = the whole record (a read needs no second lookup)
//   LMDB-P   LMDB, the same key entries with empty values, the records in a
//            flat file at their position (pwrite / pread)
//   SQLite   WAL, prepared statements, the three keys as indexed columns
//
// Usage: rm_bench [DIRECTORY [RECORDS [SYSTEMS]]]
//   (default /tmp/orbix_rm_bench, 1000000, "orbix,lmdb-r,lmdb-p,sqlite")
// Prints one Markdown row per measure: measure | ORBIX | LMDB-R | LMDB-P |
// SQLite | ORBIX / LMDB-R | unit (scripts/bench puts the header above them).
#include <fcntl.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <unistd.h>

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

#include "platform/records/file_catalog.h"
#include "platform/records/record_manager.h"

namespace fs = std::filesystem;
using namespace orbix::platform;

namespace {

// Ends through std::exit, which does not unwind the stack: open stores are not closed, and the
// scratch directory stays on disk.
void die(const std::string& what) {
  std::fprintf(stderr, "rm_bench: %s\n", what.c_str());
  std::exit(1);
}

// Uses a steady clock, so a change of the system time cannot bend the result. An interval too
// short to measure gives 0, which cell prints as "-".
double per_second(double count, const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return s > 0 ? count / s : 0;
}

const FileDef& def() {
  static const FileDef* d = find_file_def("MOINSERT");
  if (!d) die("MOINSERT is not in the data dictionary");
  return *d;
}

// Joins the segments in their listed order. Segment starts count from 1, hence the - 1: start 5,
// length 12 takes string offsets 4 to 15.
std::string key_of(const KeyDef& k, const std::string& r) {
  std::string out;
  for (auto s : k.segments) out.append(r, static_cast<size_t>(s.start - 1), static_cast<size_t>(s.length));
  return out;
}

// Record id: a unique key 0, insertion dates and order numbers spread out.
std::string make_record(uint32_t id) {
  // Id 5003 begins "0003" (5003 % 5000), then "000000005003". The fields fill 35 characters and
  // the rest is blank up to 196, apart from the five digits put at offset 190.
  char buf[256];
  std::snprintf(buf, sizeof buf, "%04u%012u%04u%04u%05u%02u%02u%02u", id % 5000, id, id % 97, id % 13, id % 99991,
                1 + id % 12, 1 + id % 28, 80 + id % 20);
  std::string r(buf);
  r.resize(196, ' ');
  std::snprintf(buf, sizeof buf, "%05u", id % 77777);
  r.replace(190, 5, buf);
  return r;
}

// The position follows the key with its high byte first, because LMDB compares keys byte by byte:
// equal keys then sort by ascending position. Position 258 becomes the bytes 0, 0, 1, 2.
std::string entry(const std::string& key, uint32_t pos) {
  std::string e = key;
  for (int i = 3; i >= 0; --i) e.push_back(static_cast<char>(pos >> (8 * i)));
  return e;
}
uint32_t position_of(const MDB_val& e) {
  // The position is the last four bytes whatever the key length. They are read as unsigned char so
  // that a byte above 127 does not sign-extend in the shifts.
  const auto* p = static_cast<const unsigned char*>(e.mv_data) + e.mv_size - 4;
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void check(int rc, const char* what) {
  if (rc != MDB_SUCCESS) die(std::string(what) + ": " + mdb_strerror(rc));
}

// What every system offers the measures.
struct Store {
  virtual ~Store() = default;
  virtual void insert(const std::string& r) = 0;
  virtual bool get_equal(const std::string& r, std::string& out) = 0;  // by key 0 of r
  virtual uint32_t scan(std::string& out) = 0;                         // key 0 order, every record read
  virtual void update(const std::string& r, size_t at, const std::string& field) = 0;  // read by key 0, change, write
  virtual void sync() = 0;  // make what was written durable
  // RmStore keeps these empty defaults, so its inserts within a group remain separate calls,
  // followed by one sync().
  virtual void begin_group() {}
  virtual void end_group() {}
};

struct RmStore : Store {
  std::unique_ptr<RecordManager> rm;
  // One parameter block serves every call, so the file number and status of the last operation
  // stay in it for buf() and the callers of op().
  ParamBlock pb;
  RmStore(const std::string& dir, bool durable) {
    RecordManagerOptions o;
    o.data_path = dir + "/";
    o.durable = durable;
    rm = std::make_unique<RecordManager>(o);
    // Only a missing file is created. A later open of the same directory must find the records
    // loaded before.
    if (!fs::exists(dir + "/MOINSERT.DAT")) {
      FILE* f = std::fopen((dir + "/MOINSERT.DAT").c_str(), "w");
      if (!f) die("cannot create " + dir + "/MOINSERT.DAT");
      std::fclose(f);
    }
    pb.rm_file_name = "MOINSERT";
    op(op_open);
  }
  ~RmStore() override { op(op_close); }
  // Exits on rm_error_number only. pb.status is left for the caller, as get_equal reads it as "not
  // found" and scan as the end of the file.
  void op(int16_t o) {
    pb.rm_operation = o;
    pb.rm_key_number = 0;
    rm->call(pb);
    if (pb.rm_error_number) die(pb.rm_error_message);
  }
  // The record area is shared by input and output: a caller fills it before an operation and must
  // copy the result out before the next one overwrites it.
  std::string& buf() { return rm->buffer(pb.rm_file_number); }
  void insert(const std::string& r) override {
    buf() = r;
    op(op_insert);
  }
  bool get_equal(const std::string& r, std::string& out) override {
    buf() = r;
    op(op_get_equal);
    out.assign(buf());
    return pb.status == 0;
  }
  uint32_t scan(std::string& out) override {
    uint32_t n = 0;
    for (op(op_get_first); pb.status == 0; op(op_get_next)) {
      out.assign(buf());
      ++n;
    }
    return n;
  }
  void update(const std::string& r, size_t at, const std::string& field) override {
    buf() = r;
    op(op_get_equal);
    // Changes the record that op_get_equal left in the buffer. The replacement has the length of
    // what it replaces, so the record length holds.
    buf().replace(at, field.size(), field);
    op(op_update);
    if (pb.status) die("rm: update failed");
  }
  void sync() override {
    rm->sync_point(pb);
    if (pb.rm_error_number) die(pb.rm_error_message);
  }
};

struct LmdbStore : Store {
  bool by_position;  // LMDB-P
  int data_fd = -1;
  MDB_env* env = nullptr;
  std::vector<MDB_dbi> keys;
  // The last position given out. Positions start at 1, which leaves 0 free as the search value in
  // find.
  uint32_t count = 0;
  // One read transaction is kept for the store's life and renewed for each read, which saves
  // allocating a new one per lookup.
  MDB_txn* rt = nullptr;
  // The write transaction shared by the inserts of a group, or null when each write commits its
  // own.
  MDB_txn* group = nullptr;
  LmdbStore(const std::string& dir, bool position, bool durable) : by_position(position) {
    fs::create_directories(dir);
    check(mdb_env_create(&env), "env");
    mdb_env_set_maxdbs(env, 8);
    // The map size, 32 GiB here, is the upper limit of the index file; writes that need more fail.
    mdb_env_set_mapsize(env, size_t{32} << 30);
    // MDB_NOSUBDIR makes the path name the file itself, not a directory. Without MDB_NOSYNC each
    // commit flushes to disk, which is what the durable measures time.
    check(mdb_env_open(env, (dir + "/index.mdb").c_str(), MDB_NOSUBDIR | (durable ? 0 : MDB_NOSYNC), 0664), "open");
    MDB_txn* t;
    check(mdb_txn_begin(env, nullptr, 0, &t), "txn");
    keys.resize(def().keys.size());
    for (size_t k = 0; k < keys.size(); ++k)
      check(mdb_dbi_open(t, ("key" + std::to_string(k)).c_str(), MDB_CREATE, &keys[k]), "dbi");
    MDB_stat st;
    mdb_stat(t, keys[0], &st);
    // No record is deleted and each has one entry in the first key, so the entry count is also the
    // last position. After 1,000,000 records the next insert gets 1,000,001.
    count = static_cast<uint32_t>(st.ms_entries);
    // The sub-database handles become usable by other transactions only once the one that opened
    // them commits, so this must come before any read or write.
    check(mdb_txn_commit(t), "commit");
    if (by_position) {
      data_fd = ::open((dir + "/records.dat").c_str(), O_RDWR | O_CREAT, 0664);
      if (data_fd < 0) die("cannot open the LMDB-P data file");
    }
    check(mdb_txn_begin(env, nullptr, MDB_RDONLY, &rt), "txn");
    // Reset gives up the snapshot but keeps the handle. A snapshot left open would stop LMDB from
    // reusing old pages and would hide later commits from the reads.
    mdb_txn_reset(rt);
  }
  ~LmdbStore() override {
    // LMDB requires every transaction to be ended before its environment is closed.
    mdb_txn_abort(rt);
    mdb_env_close(env);
    if (data_fd >= 0) ::close(data_fd);
  }
  MDB_txn* write_txn() {
    if (group) return group;
    MDB_txn* t;
    check(mdb_txn_begin(env, nullptr, 0, &t), "txn");
    return t;
  }
  // Commits a transaction that write_txn opened for this one write. The group's transaction is
  // left open for end_group.
  void done(MDB_txn* t) {
    if (t != group) check(mdb_txn_commit(t), "commit");
  }
  void begin_group() override { group = write_txn(); }
  void end_group() override {
    MDB_txn* t = group;
    group = nullptr;
    check(mdb_txn_commit(t), "commit");
  }
  // With `old` null every key entry is added. With `old` given, an entry whose key changed is
  // deleted first, since putting the new one would not remove it.
  void put_keys(MDB_txn* t, uint32_t pos, const std::string& r, const std::string* old) {
    for (size_t i = 0; i < keys.size(); ++i) {
      std::string e = entry(key_of(def().keys[i], r), pos);
      if (old) {
        std::string o = entry(key_of(def().keys[i], *old), pos);
        if (o != e) {
          MDB_val ok{o.size(), o.data()};
          mdb_del(t, keys[i], &ok, nullptr);
        } else if (by_position) {
          // An unchanged key needs no write in LMDB-P, where the value is empty. LMDB-R must still
          // rewrite it, because each entry holds a full copy of the record.
          continue;
        }
      }
      MDB_val ek{e.size(), e.data()}, ev{by_position ? 0 : r.size(), by_position ? nullptr : const_cast<char*>(r.data())};
      check(mdb_put(t, keys[i], &ek, &ev, 0), "put");
    }
  }
  void pwrite_record(uint32_t pos, const std::string& r) {
    // Position 1 lies at offset 0 and position 3 at 392. The product is computed as off_t, so
    // files beyond 4 GB do not wrap. A short write counts as a failure.
    if (::pwrite(data_fd, r.data(), r.size(), off_t{pos - 1} * 196) != static_cast<ssize_t>(r.size())) die("pwrite");
  }
  void pread_record(uint32_t pos, std::string& out) {
    out.resize(196);
    if (::pread(data_fd, out.data(), 196, off_t{pos - 1} * 196) != 196) die("pread");
  }
  void insert(const std::string& r) override {
    MDB_txn* t = write_txn();
    uint32_t pos = ++count;
    put_keys(t, pos, r, nullptr);
    done(t);
    if (by_position) pwrite_record(pos, r);
  }
  // On success mk and mv point into LMDB's map, not at the search key. They hold only until the
  // transaction ends or writes, so callers copy what they need before that.
  bool find(MDB_txn* t, const std::string& r, MDB_val& mk, MDB_val& mv) {
    MDB_cursor* c;
    check(mdb_cursor_open(t, keys[0], &c), "cursor");
    // Position 0 sorts before every stored position, so MDB_SET_RANGE lands on the lowest position
    // when several entries share the key.
    std::string k = entry(key_of(def().keys[0], r), 0);
    mk = MDB_val{k.size(), k.data()};
    int rc = mdb_cursor_get(c, &mk, &mv, MDB_SET_RANGE);
    mdb_cursor_close(c);
    return rc == 0;
  }
  bool get_equal(const std::string& r, std::string& out) override {
    check(mdb_txn_renew(rt), "renew");
    MDB_val mk, mv;
    bool found = find(rt, r, mk, mv);
    if (found) {
      if (by_position)
        pread_record(position_of(mk), out);
      else
        out.assign(static_cast<const char*>(mv.mv_data), mv.mv_size);
    }
    // Must follow the copy into `out`: the reset releases the snapshot that mk and mv point into.
    mdb_txn_reset(rt);
    return found;
  }
  uint32_t scan(std::string& out) override {
    check(mdb_txn_renew(rt), "renew");
    MDB_cursor* c;
    check(mdb_cursor_open(rt, keys[0], &c), "cursor");
    MDB_val mk, mv;
    uint32_t n = 0;
    // Entries come in key order, equal keys by position. LMDB-P adds one pread per entry, at
    // scattered offsets because the load order was random.
    for (int rc = mdb_cursor_get(c, &mk, &mv, MDB_FIRST); rc == 0; rc = mdb_cursor_get(c, &mk, &mv, MDB_NEXT)) {
      if (by_position)
        pread_record(position_of(mk), out);
      else
        out.assign(static_cast<const char*>(mv.mv_data), mv.mv_size);
      ++n;
    }
    mdb_cursor_close(c);
    mdb_txn_reset(rt);
    return n;
  }
  void update(const std::string& r, size_t at, const std::string& field) override {
    MDB_txn* t = write_txn();
    MDB_val mk, mv;
    if (!find(t, r, mk, mv)) die("lmdb: not found");
    uint32_t pos = position_of(mk);
    // The old record is copied out before put_keys, whose writes may move or overwrite the page mv
    // points to. It also tells put_keys which keys changed.
    std::string old;
    if (by_position)
      pread_record(pos, old);
    else
      old.assign(static_cast<const char*>(mv.mv_data), mv.mv_size);
    std::string now = old;
    now.replace(at, field.size(), field);
    put_keys(t, pos, now, &old);
    done(t);
    if (by_position) pwrite_record(pos, now);
  }
  void sync() override {
    if (by_position && ::fdatasync(data_fd) != 0) die("fdatasync");
    // The 1 forces the flush even when the environment was opened with MDB_NOSYNC.
    check(mdb_env_sync(env, 1), "sync");
  }
};

struct SqliteStore : Store {
  sqlite3* db = nullptr;
  sqlite3_stmt *ins = nullptr, *sel = nullptr, *up = nullptr, *all = nullptr;
  int64_t count = 0;
  void sql(const char* text) {
    if (sqlite3_exec(db, text, nullptr, nullptr, nullptr) != SQLITE_OK) die(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  SqliteStore(const std::string& path, bool durable) {
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("sqlite open");
    sql("PRAGMA journal_mode=WAL;");
    sql(durable ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=OFF;");
    // Each index carries pos after its key, so the ordering by k0 and pos in the lookup and the
    // scan can come from the index without a sort.
    sql("CREATE TABLE IF NOT EXISTS r(pos INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, k2 BLOB, rec BLOB);"
        "CREATE INDEX IF NOT EXISTS r0 ON r(k0, pos); CREATE INDEX IF NOT EXISTS r1 ON r(k1, pos);"
        "CREATE INDEX IF NOT EXISTS r2 ON r(k2, pos);");
    auto prep = [&](const char* text, sqlite3_stmt** s) {
      if (sqlite3_prepare_v2(db, text, -1, s, nullptr) != SQLITE_OK) die(std::string("sqlite: ") + sqlite3_errmsg(db));
    };
    prep("INSERT INTO r VALUES(?,?,?,?,?)", &ins);
    prep("SELECT pos, rec FROM r WHERE k0=? ORDER BY pos LIMIT 1", &sel);
    prep("UPDATE r SET rec=?, k1=?, k2=? WHERE pos=?", &up);
    prep("SELECT rec FROM r ORDER BY k0, pos", &all);
    sqlite3_stmt* c;
    prep("SELECT count(*) FROM r", &c);
    // Without deletions the row count equals the highest pos, so inserts after a reopen go on from
    // there.
    if (sqlite3_step(c) == SQLITE_ROW) count = sqlite3_column_int64(c, 0);
    sqlite3_finalize(c);
  }
  ~SqliteStore() override {
    for (auto* s : {ins, sel, up, all}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  static void bind(sqlite3_stmt* s, int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. It is needed because callers
    // pass the temporary string key_of returns, which is gone before the statement runs.
    sqlite3_bind_blob(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) die(std::string("sqlite: ") + sqlite3_errmsg(db));
    // A statement must be reset before its parameters can be bound again, and every insert and
    // update reuses the same one.
    sqlite3_reset(s);
  }
  void insert(const std::string& r) override {
    sqlite3_bind_int64(ins, 1, ++count);
    for (int k = 0; k < 3; ++k) bind(ins, 2 + k, key_of(def().keys[static_cast<size_t>(k)], r));
    bind(ins, 5, r);
    step(ins);
  }
  bool get_equal(const std::string& r, std::string& out) override {
    bind(sel, 1, key_of(def().keys[0], r));
    bool found = sqlite3_step(sel) == SQLITE_ROW;
    // The column pointer is valid only until the statement is stepped or reset, so the copy comes
    // before sqlite3_reset.
    if (found) out.assign(static_cast<const char*>(sqlite3_column_blob(sel, 1)), static_cast<size_t>(sqlite3_column_bytes(sel, 1)));
    sqlite3_reset(sel);
    return found;
  }
  uint32_t scan(std::string& out) override {
    uint32_t n = 0;
    while (sqlite3_step(all) == SQLITE_ROW) {
      out.assign(static_cast<const char*>(sqlite3_column_blob(all, 0)), static_cast<size_t>(sqlite3_column_bytes(all, 0)));
      ++n;
    }
    sqlite3_reset(all);
    return n;
  }
  // Only rec, k1 and k2 are written back. The changed field must therefore lie outside key 0, or
  // k0 would no longer match the record.
  void update(const std::string& r, size_t at, const std::string& field) override {
    bind(sel, 1, key_of(def().keys[0], r));
    if (sqlite3_step(sel) != SQLITE_ROW) die("sqlite: not found");
    int64_t pos = sqlite3_column_int64(sel, 0);
    std::string rec(static_cast<const char*>(sqlite3_column_blob(sel, 1)), static_cast<size_t>(sqlite3_column_bytes(sel, 1)));
    sqlite3_reset(sel);
    rec.replace(at, field.size(), field);
    bind(up, 1, rec);
    bind(up, 2, key_of(def().keys[1], rec));
    bind(up, 3, key_of(def().keys[2], rec));
    sqlite3_bind_int64(up, 4, pos);
    step(up);
  }
  void sync() override {}  // synchronous=FULL: every commit is synced already
  void begin_group() override { sql("BEGIN"); }
  void end_group() override { sql("COMMIT"); }
};

struct Row {
  std::string what, unit;
  // Indexed by the system's place in `names` in main; 0 means not measured.
  double v[4] = {0, 0, 0, 0};  // ORBIX, LMDB-R, LMDB-P, SQLite
};

// Three or so significant digits: 1234567 gives "1.23M", 45678 "46k", 1234 "1.2k" and 250 "250".
std::string cell(double v) {
  if (v == 0) return "-";
  char b[32];
  if (v >= 1e6)
    std::snprintf(b, sizeof b, "%.2fM", v / 1e6);
  else if (v >= 1e4)
    std::snprintf(b, sizeof b, "%.0fk", v / 1e3);
  else if (v >= 1e3)
    std::snprintf(b, sizeof b, "%.1fk", v / 1e3);
  else
    std::snprintf(b, sizeof b, "%.0f", v);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp/orbix_rm_bench";
  uint32_t n = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 1000000;
  // Deletes whatever the named directory holds, and the end of main deletes it again, so the
  // argument must be a directory kept for this purpose.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The fixed seed gives repeated runs of one build the same load order and the same probes.
  std::mt19937 random(42);
  std::vector<uint32_t> ids(n);
  for (uint32_t i = 0; i < n; ++i) ids[i] = i;
  std::shuffle(ids.begin(), ids.end(), random);  // loaded in random key order
  // Built ahead of the measures, so that formatting the loaded records is not part of any timing.
  std::vector<std::string> records(n);
  for (uint32_t i = 0; i < n; ++i) records[i] = make_record(ids[i]);
  const uint32_t lookups = std::min<uint32_t>(n, 300000), updates = std::min<uint32_t>(n, 100000), inserts = 20000;
  const uint32_t durable_writes = 200, group = 100, grouped_writes = 10 * group;
  std::vector<uint32_t> probe(lookups);
  for (auto& p : probe) p = static_cast<uint32_t>(random() % n);

  Row load{"insert, no sync", "ops/s"}, get{"random get_equal", "ops/s"}, scan{"key-order scan with record", "rec/s"},
      upd{"update, no sync (read by key, write)", "ops/s"}, dur{"insert, durable (a sync per write)", "ops/s"},
      grp{"insert, durable, a sync per 100 writes", "ops/s"};
  std::vector<std::string> names = {"orbix", "lmdb-r", "lmdb-p", "sqlite"};
  std::string systems = argc > 3 ? argv[3] : "orbix,lmdb-r,lmdb-p,sqlite";
  // Commas on both sides make only whole names match, and unknown names are ignored.
  // "orbix,sqlite" chooses 0 and 3; the numbers stay, so each result keeps its column.
  std::vector<size_t> chosen;
  for (size_t s = 0; s < 4; ++s)
    if (("," + systems + ",").find("," + names[s] + ",") != std::string::npos) chosen.push_back(s);
  auto where = [&](size_t s) { return dir + "/" + names[s]; };
  auto open = [&](size_t s, bool durable) -> std::unique_ptr<Store> {
    fs::create_directories(where(s));
    if (s == 0) return std::make_unique<RmStore>(where(s), durable);
    if (s == 3) return std::make_unique<SqliteStore>(where(s) + "/db.sqlite", durable);
    return std::make_unique<LmdbStore>(where(s), s == 2, durable);
  };
  // Each measure runs the systems one after the other, three rounds, and
  // keeps each system's best round: the load of a shared machine then
  // falls on all of them alike, and the ratios stay fair.
  constexpr int rounds = 3;
  auto best = [&](Row& row, const std::function<double(size_t)>& measure) {
    for (int round = 0; round < rounds; ++round)
      for (size_t s : chosen) row.v[s] = std::max(row.v[s], measure(s));
  };
  std::string out;
  {
    // The block's end closes all stores, so the open measure below starts with none of them open.
    std::vector<std::unique_ptr<Store>> st(4);
    for (size_t s : chosen) {
      st[s] = open(s, false);
      for (uint32_t i = 0; i < n; ++i) st[s]->insert(records[i]);
    }
    best(get, [&](size_t s) {
      return per_second(lookups, [&] {
        for (uint32_t p : probe)
          if (!st[s]->get_equal(records[p], out)) die(names[s] + ": record not found");
      });
    });
    // Has to run before the insert measure, which adds 60,000 records per system in three rounds;
    // the count would then differ from n.
    best(scan, [&](size_t s) {
      uint32_t seen = 0;
      double v = per_second(n, [&] { seen = st[s]->scan(out); });
      if (seen != n) die(names[s] + ": the scan saw " + std::to_string(seen) + " records");
      return v;
    });
    // Loaded ids end at n - 1, so these are new. Each system has its own counter, carried over the
    // rounds, and so all insert the same series of ids.
    std::vector<uint32_t> more(4, n + 1000000);
    best(load, [&](size_t s) {
      return per_second(inserts, [&] {
        for (uint32_t i = 0; i < inserts; ++i) st[s]->insert(make_record(more[s]++));
      });
    });
    uint32_t salt = 10000000;
    best(upd, [&](size_t s) {
      // Each call writes texts not used before, so no update rewrites the same value. The first
      // call writes 10100000 onwards, the next starts `updates` higher, and the texts stay eight
      // digits long.
      salt += updates;
      return per_second(updates, [&] {
        for (uint32_t i = 0; i < updates; ++i) st[s]->update(records[probe[i]], 100, std::to_string(salt + i));
      });
    });
  }
  // The open of the loaded file by a process that does not have it open:
  // the record manager checks its index part before LMDB is given it.
  Row opened{"open of the loaded file (its index part checked)", "opens/s"};
  constexpr int opens = 20;
  best(opened, [&](size_t s) {
    return per_second(opens, [&] {
      // The store returned is destroyed at once, so each count covers an open and the close after
      // it.
      for (int i = 0; i < opens; ++i) open(s, false);
    });
  });
  {
    std::vector<std::unique_ptr<Store>> st(4);
    // Reopens the files loaded above, with durable commits this time. The ids start at n +
    // 2000000, clear of both the load and the insert measure.
    for (size_t s : chosen) st[s] = open(s, true);
    std::vector<uint32_t> next(4, n + 2000000);
    best(dur, [&](size_t s) {
      return per_second(durable_writes, [&] {
        for (uint32_t i = 0; i < durable_writes; ++i) {
          st[s]->insert(make_record(next[s]++));
          st[s]->sync();
        }
      });
    });
    best(grp, [&](size_t s) {
      return per_second(grouped_writes, [&] {
        // Ten groups of 100. grouped_writes must stay a multiple of group, or more records would
        // be inserted than per_second counts.
        for (uint32_t i = 0; i < grouped_writes; i += group) {
          st[s]->begin_group();
          for (uint32_t j = 0; j < group; ++j) st[s]->insert(make_record(next[s]++));
          st[s]->end_group();
          st[s]->sync();
        }
      });
    });
  }
  for (const Row* r : {&get, &scan, &load, &upd, &opened, &dur, &grp}) {
    char ratio[32] = "-";
    // Guards the division: without an LMDB-R result the ratio column stays "-".
    if (r->v[1] > 0) std::snprintf(ratio, sizeof ratio, "%.2fx", r->v[0] / r->v[1]);
    std::printf("| %s | %s | %s | %s | %s | %s | %s | - |\n", r->what.c_str(), cell(r->v[0]).c_str(),
                cell(r->v[1]).c_str(), cell(r->v[2]).c_str(), cell(r->v[3]).c_str(), ratio, r->unit.c_str());
  }
  fs::remove_all(dir);
  return 0;
}
