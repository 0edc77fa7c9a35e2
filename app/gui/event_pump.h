// Lets the engines' pumping delays dispatch Qt events, so the window repaints, the
// progress bar moves and the close guard runs inside every protocol wait.
#pragma once

#include <cstdint>

namespace kivo::gui {

// Installs the Qt pump as PumpDelay's hook (GUI thread only); RemoveEventPump puts
// plain sleeping back.
void InstallEventPump();
void RemoveEventPump();

// Waits up to `maxWaitMs` for events and dispatches them; may return early.
void PumpQtEvents(uint32_t maxWaitMs, void* context);

}  // namespace kivo::gui
