// A PostgreSQL server for the tests of the alternative connection: started on
// first use in a temporary folder on a free loopback port (kept for it while
// it is stopped too: see PortaReservada), as the "postgres" user when the
// tests run as root, since the server refuses root; stopped when the test
// program ends.
#pragma once

#include <memory>
#include <string>

namespace talvora::testing {

class PostgresTestServer {
 public:
  // The shared server; throws when it cannot be started.
  static PostgresTestServer& shared();
  ~PostgresTestServer();

  int port() const { return port_; }
  const std::string& user() const { return user_; }
  // Creates an empty database (UTF-8) and returns its name.
  std::string createDatabase();
  // Stops the server (its connections are ended) and starts it again on the
  // same port, with the same databases.
  void stop();
  void start();

 private:
  PostgresTestServer();
  std::string asServerUser(const std::string& command) const;
  bool startOn(int port);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::string user_ = "postgres";
  int databases_ = 0;
};

}  // namespace talvora::testing
