// Finding out which device is on the line and which firmware it runs.
#pragma once

namespace kivo {

struct KivoSerial;

// Asks "get -ver\r" and fills type, type name, version text, firmware version,
// new-firmware flag and capabilities. A logger that refuses the question twice is
// taken as a Tuvim with old firmware and, unless `withoutShow`, read with "show\r".
// Returns 1, -21 (silence), -30 (not understood), -32 (echo shape), -80 or -81 (the
// bootstrap loader answered), or a transaction code.
int VerCommand(KivoSerial& context, bool withoutShow);

// Reads name, version, radio mode, wake interval and reset count of an old-firmware
// Tuvim from "show\r". Returns 1, -11 (other device), -13 (below version 1.10) or -30.
int ParseShowCommand(KivoSerial& context);

}  // namespace kivo
