// A TCP relay on a free loopback port to another port of this computer, for
// the tests of a link that goes dead: `cortar` stops passing bytes either way
// while every connection stays open (no reset, as a cut cable or a router that
// hangs), new ones included; `religar` passes them again.
#pragma once

#include <atomic>
#include <thread>

namespace talvora::testing {

class ProxyTcp {
 public:
  explicit ProxyTcp(int portaDestino);
  ~ProxyTcp();
  ProxyTcp(const ProxyTcp&) = delete;
  ProxyTcp& operator=(const ProxyTcp&) = delete;

  int porta() const { return porta_; }
  void cortar() { cortado_ = true; }
  void religar() { cortado_ = false; }

 private:
  void repassar();

  int destino_;
  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> cortado_{false};
  std::atomic<bool> fim_{false};
  std::thread thread_;
};

}  // namespace talvora::testing
