#pragma once

#include <QString>

namespace platform::serial {

// The device path behind a serial port name as the ERP stores it.
//
// - A name holding "/" is already a device path ("/dev/ttyUSB0", a pseudo-terminal) and is
//   used as it is.
// - "COM1" to "COM20" (any case) come from the plant's Windows heritage. "COMn" maps to the
//   value of the environment variable KORVA_SERIAL_COMn when set, else to the key
//   "serial/COMn" of the host's settings file, else to "/dev/ttyS<n-1>" (COM1 is /dev/ttyS0).
//   The same holds for higher COM numbers.
// - Any other name is a device under /dev ("ttyUSB0" gives "/dev/ttyUSB0").
// - An empty name stays empty.
//
// The ERP keeps port names in upper case, so a path that does not exist as written is matched
// to an existing one without regard to case ("/DEV/TTYUSB0" opens /dev/ttyUSB0).
//
// A name whose device cannot be opened counts as a missing port; see portExists().
QString devicePathForName(const QString& name);

// Whether `name` is "COM" followed by a positive number; `number` receives it.
bool comPortNumber(const QString& name, int* number = nullptr);

// Whether the serial device behind `name` exists and can be opened now for reading and writing
// by this process alone: a missing device, a device another program holds, or a file that is
// no serial device counts as missing. The device is closed again at once.
bool portExists(const QString& name);

}  // namespace platform::serial
