/*
 * Creates a test's database file and runs statements on it through Firebird's C API. No connection
 * outlives a successful call: execute attaches, runs one statement in its own transaction, commits
 * and detaches. Errors arrive in a status vector and are thrown as exceptions with the library's
 * messages.
 */
#include "tests/support/firebird_db.h"

#include <ibase.h>

#include <stdexcept>
#include <string>

namespace talvora::testing {

namespace {

std::string statusText(const ISC_STATUS* status) {
  std::string msg;
  char buf[512];
  const ISC_STATUS* p = status;
  // Each call yields one message and moves p along the vector, until 0 marks its end.
  while (fb_interpret(buf, sizeof buf, &p)) {
    if (!msg.empty()) msg += " ";
    msg += buf;
  }
  return msg;
}

void check(const ISC_STATUS* status, const char* what) {
  if (status[0] == 1 && status[1]) throw std::runtime_error(std::string(what) + ": " + statusText(status));
}

}  // namespace

FirebirdTestDb::FirebirdTestDb(bool create) : file_(dir_.path() / "Banco.fdb") {
  if (!create) return;
  ISC_STATUS_ARRAY st;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  std::string sql = "CREATE DATABASE '" + file_.string() + "' USER 'SYSDBA' PASSWORD 'masterkey' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252";
  // The statement starts with null handles and leaves db attached to the new file, hence the
  // detach below.
  isc_dsql_execute_immediate(st, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
  check(st, "create database");
  isc_detach_database(st, &db);
}

void FirebirdTestDb::execute(const std::string& sql) const {
  ISC_STATUS_ARRAY st;
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  std::string path = file_.string();
  char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
  isc_attach_database(st, 0, path.c_str(), &db, sizeof dpb, dpb);
  check(st, "attach");
  isc_start_transaction(st, &tr, 1, &db, 0, nullptr);
  check(st, "start transaction");
  isc_dsql_execute_immediate(st, &db, &tr, 0, sql.c_str(), SQL_DIALECT_V6, nullptr);
  if (st[0] == 1 && st[1]) {
    // Taken before the rollback, which overwrites st.
    std::string err = statusText(st);
    isc_rollback_transaction(st, &tr);
    isc_detach_database(st, &db);
    throw std::runtime_error("execute: " + err);
  }
  isc_commit_transaction(st, &tr);
  isc_detach_database(st, &db);
}

}  // namespace talvora::testing
