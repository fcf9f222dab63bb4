// A private CUPS scheduler for the printing tests: started in a temporary
// folder on a socket of its own, with queues that write to /dev/null (each
// job's document is kept, to be read back), and stopped with the object. The program's own CUPS calls reach it once
// `usar()` points libcups at its socket.
#pragma once

#include <memory>
#include <string>

namespace talvora::testing {

class CupsTestServer {
 public:
  // False when the scheduler is not installed (scripts/install-deps.sh).
  static bool disponivel();
  // Throws when the scheduler does not start.
  CupsTestServer();
  ~CupsTestServer();
  CupsTestServer(const CupsTestServer&) = delete;
  CupsTestServer& operator=(const CupsTestServer&) = delete;

  const std::string& socket() const;
  // Points this thread's libcups at the server, and back to the system's
  // server when the object goes.
  void usar();
  // lpadmin, cupsreject, cupsaccept, lpstat and lp against this server; the
  // command's output.
  std::string comando(const std::string& programaEArgumentos) const;
  // A queue accepting jobs, which writes them to /dev/null.
  void novaFila(const std::string& fila) const;
  // Waits until the queue's job `id` ("Fila-1") is completed; false when the
  // scheduler never finishes it.
  bool esperarConcluido(const std::string& id) const;
  // The bytes of job number `trabalho` as the scheduler received them.
  std::string documento(int trabalho) const;
  // Jobs of the queue, "completed" or "not-completed", as lpstat lists them.
  std::string trabalhos(const std::string& quais) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace talvora::testing
