/*
 * Asks the operating system afresh on each call and keeps nothing between calls. A failed query
 * becomes an empty name or the loopback address, so callers get no error.
 */
#include "platform/host_info.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace talvora {

namespace {

class SystemHostInfo : public HostInfo {
 public:
  std::string computerName() const override {
    char buf[256] = {};
    // One byte of the zeroed buffer is held back, so a name that fills the rest still ends in a
    // null.
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
  }

  std::string ipAddress() const override {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "127.0.0.1";
    std::string found;
    for (ifaddrs* it = list; it; it = it->ifa_next) {
      // An interface may carry no address at all, so the pointer is tested before its family is
      // read.
      if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
      if (!(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
      char buf[INET_ADDRSTRLEN] = {};
      auto* sin = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
      if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) {
        found = buf;
        break;
      }
    }
    freeifaddrs(list);
    return found.empty() ? "127.0.0.1" : found;
  }
};

}  // namespace

std::unique_ptr<HostInfo> makeSystemHostInfo() { return std::make_unique<SystemHostInfo>(); }

}  // namespace talvora
