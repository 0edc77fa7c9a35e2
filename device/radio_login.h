// Logging in to a logger over a radio link: by name, or by asking who is listening,
// waking sleeping loggers between two tries.
#pragma once

#include <cstdint>

namespace kivo {

struct KivoSerial;

// Sends "\rquery\r" (one transaction per attempt, up to the tries) and copies the
// first acceptable device name heard (8 characters and NUL) into `name`. Returns 1,
// -22 (nobody answered), -30 (no acceptable name), -33 (the line echoes: a relay),
// or a transaction code. Pauses 2.5 s after an answer while the others fall silent.
int QueryCommand(KivoSerial& context, char* name);

// Sends "login NAME\r" ("login\r" for an empty name). Returns 1, -10, -30 (answered
// without a prompt), -54 (name longer than 8 characters) or a transaction code.
int LoginCommand(KivoSerial& context, const char* name);

// Writes 909 carriage returns, one every 55 ms (about 50 s): sleeping radio loggers
// wake on them. Returns 1, or the port's code when a write fails.
int SendWake(KivoSerial& context);

// The radio kind of DeviceLogin: query when no name is given, login, and on
// silence a wake and a second pass. Returns 1, -20 (nobody listening), -33 (a relay
// is active) or another failure.
int RadioDeviceLogin(KivoSerial& context, const char* loginName, uint8_t* baudSelector);

// Sends "logout\r" and checks that the logger no longer answers its name. Returns 1
// when it went, -22 when it kept answering.
int RadioLogout(KivoSerial& context);

}  // namespace kivo
