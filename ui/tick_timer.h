// The one-second timer the dialogs count with. Screens take it from a factory
// so that tests can tick by hand instead of waiting for real seconds.
#pragma once

#include <functional>
#include <memory>

namespace talvora::app {

class TickTimer {
 public:
  virtual ~TickTimer() = default;
  // Calls `onTick` on the main thread every `intervalMs` until stopped.
  virtual void start(int intervalMs, std::function<void()> onTick) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

using TickTimerFactory = std::function<std::unique_ptr<TickTimer>()>;

// A timer on Qt's event loop.
std::unique_ptr<TickTimer> makeQtTickTimer();

// The factory every new dialog uses; a QTimer unless a test replaced it.
std::unique_ptr<TickTimer> newTickTimer();
// Replaces the factory (an empty one restores the QTimer); returns the previous one.
TickTimerFactory setTickTimerFactory(TickTimerFactory factory);

}  // namespace talvora::app
