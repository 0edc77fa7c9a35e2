#include "app/gui/event_pump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "transport/timing.h"

namespace kivo::gui {

void PumpQtEvents(uint32_t maxWaitMs, void*) {
  // A timer of our own wakes the blocking dispatch at the deadline. This runs the
  // event dispatcher directly rather than a nested QEventLoop, which would return at
  // once (and spin) after the application was told to quit.
  QDeadlineTimer deadline(static_cast<qint64>(maxWaitMs), Qt::PreciseTimer);
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(static_cast<int>(maxWaitMs));
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  } while (wake.isActive() && !deadline.hasExpired());
}

void InstallEventPump() {
  SetPumpHook(&PumpQtEvents, nullptr);
}

void RemoveEventPump() {
  SetPumpHook(nullptr, nullptr);
}

}  // namespace kivo::gui
