/*
 * Supplies timers through a replaceable factory kept in a function-local static; while that
 * factory is empty, requests get a timer built on QTimer.
 */
#include "ui/tick_timer.h"

#include <QTimer>
#include <utility>

namespace talvora::app {
namespace {

class QtTickTimer : public TickTimer {
 public:
  void start(int intervalMs, std::function<void()> onTick) override {
    // Drops the callback of an earlier start(); otherwise both would run at each tick.
    timer_.disconnect();
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
    timer_.start(intervalMs);
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

TickTimerFactory& currentFactory() {
  static TickTimerFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<TickTimer> makeQtTickTimer() { return std::make_unique<QtTickTimer>(); }

std::unique_ptr<TickTimer> newTickTimer() {
  const auto& factory = currentFactory();
  // An empty std::function cannot be called, so it is tested first.
  return factory ? factory() : makeQtTickTimer();
}

TickTimerFactory setTickTimerFactory(TickTimerFactory factory) {
  return std::exchange(currentFactory(), std::move(factory));
}

}  // namespace talvora::app
