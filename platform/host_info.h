// The computer's name and IP address, behind an interface that tests replace.
#pragma once

#include <memory>
#include <string>

namespace talvora {

class HostInfo {
 public:
  virtual ~HostInfo() = default;
  virtual std::string computerName() const = 0;
  // The first IPv4 address of an interface that is up and not loopback;
  // "127.0.0.1" when there is none.
  virtual std::string ipAddress() const = 0;
};

// The machine's own answers (gethostname, getifaddrs).
std::unique_ptr<HostInfo> makeSystemHostInfo();

// A fixed answer, for tests and for settings that pin them.
class FixedHostInfo : public HostInfo {
 public:
  FixedHostInfo(std::string name, std::string ip) : name_(std::move(name)), ip_(std::move(ip)) {}
  std::string computerName() const override { return name_; }
  std::string ipAddress() const override { return ip_; }

 private:
  std::string name_, ip_;
};

}  // namespace talvora
