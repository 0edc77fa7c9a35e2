// Whether a text may serve as a device name (it is also used as a file name).
#pragma once

namespace kivo {

struct KivoSerial;

// 1 when acceptable; -53 empty, -54 longer than 8 characters, -52 a reserved word of
// the command language, -50 a blank, control character, 127 or 255, -51 one of
// ? \ " / < > * | : ; , and -56 any other character above 127.
int CheckDeviceName(KivoSerial& context, const char* name);

}  // namespace kivo
