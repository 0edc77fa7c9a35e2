// The serial driver's POSIX half: termios line settings, poll-based reads and writes.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "transport/kivo_log.h"
#include "transport/serial_line.h"
#include "transport/serial_port.h"
#include "transport/timing.h"

namespace kivo {
namespace {

constexpr const char* kNoPortTag = "KivoSerial";
constexpr int kMaxPollMs = 1000;  // one poll of a write; the write's own limit still applies
constexpr int kErrorInUse = 5;    // what callers know as "port held by another program"
constexpr int kErrorNoPort = 2;   // "port does not exist"

speed_t SpeedFor(uint32_t baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    default:
      return 0;
  }
}

std::string DevicePath(const char* name) {
  if (name[0] == '/') return name;
  return std::string("/dev/") + name;
}

// Maps an open() or lock failure onto the results callers know, and says in
// plain words what it means for the log.
int OpenError(int err, const char** why) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
      *why = "no such port";
      return kErrorNoPort;
    case EBUSY:
    case EWOULDBLOCK:
      *why = "the port is in use by another program";
      return kErrorInUse;
    case EACCES:
    case EPERM:
      *why = "permission denied: add the user to the dialout group";
      return err;
    default:
      *why = std::strerror(err);
      return err;
  }
}

// What is left of `limitMs` after `elapsedMs`, as a poll time-out of at most `capMs`.
int RemainingMs(uint64_t limitMs, uint32_t elapsedMs, int capMs) {
  if (elapsedMs >= limitMs) return 0;
  const uint64_t left = limitMs - elapsedMs;
  return left < static_cast<uint64_t>(capMs) ? static_cast<int>(left) : capMs;
}

bool ApplyLineSettings(int fd, uint32_t baud, int* err) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    *err = errno;
    return false;
  }
  cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 1;
  speed_t speed = SpeedFor(baud);
  if (speed == 0 || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) {
    *err = EINVAL;
    return false;
  }
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    *err = errno;
    return false;
  }
  return true;
}

}  // namespace

int DSOpen(SerialPort& port, const char* portName, uint32_t baud) {
  if (port.handle != kNoHandle) {
    SerialLog(port, kLogTraffic, kNoPortTag, "DSOpen found port \"%d\" already open", port.handle);
    DSClose(port);
    SleepForMs(100);
  }
  if (portName == nullptr) portName = "";
  // The record keeps a name of 64 characters for its log tag; the port is opened by
  // the whole name (udev's /dev/serial/by-id paths are often longer).
  std::strncpy(port.portName, portName, kPortNameChars);
  port.portName[kPortNameChars] = '\0';
  if (baud == 0) baud = 9600;
  const std::string path = DevicePath(portName);
  const char* tag = port.portName[0] != '\0' ? port.portName : kNoPortTag;

  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  // Hold the port exclusively: an advisory lock (honoured by other serial tools
  // and by a second DSOpen) plus TIOCEXCL for programs that do not lock.
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno == EWOULDBLOCK ? EBUSY : errno;
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    const char* why = "";
    int code = OpenError(err, &why);
    // No port is open in the record, so the line carries the driver's own tag.
    SerialLog(port, kLogError, kNoPortTag, "DSOpen failed to open comm port (error %d): %s", code,
              why);
    return -code;
  }
  ioctl(fd, TIOCEXCL);
  // The descriptor stays non-blocking: reads wait in poll for at most their time, and
  // a write to a line that stops taking bytes gives up after its own time-out.
  port.handle = fd;

  termios probe{};
  if (tcgetattr(fd, &probe) != 0) {
    err = errno;
    SerialLog(port, kLogError, tag, "DSOpen failed to retreive DCB on comm port (error %d)", err);
    return -err;
  }
  if (!ApplyLineSettings(fd, baud, &err)) {
    SerialLog(port, kLogError, tag, "DSOpen failed to apply DCB on comm port (error %d)", err);
    return -err;
  }
  port.baud = baud;

  // Raise DTR and RTS. A pseudo-terminal has no modem lines and refuses this.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIS, &lines) != 0) {
    SerialLog(port, kLogTraffic, tag, "DSOpen could not raise DTR and RTS (error %d)", errno);
  }
  // Whatever was queued before we opened belongs to nobody.
  tcflush(fd, TCIFLUSH);

  return FinishOpen(port, tag, baud);
}

int DSClose(SerialPort& port) {
  if (port.handle == kNoHandle) return 0;
  const char* tag = DSTag(port);
  int lines = TIOCM_DTR;
  ioctl(port.handle, TIOCMBIC, &lines);
  // Leave the port openable by the next program.
  ioctl(port.handle, TIOCNXCL);
  flock(port.handle, LOCK_UN);
  int err = close(port.handle) == 0 ? 0 : errno;
  port.handle = kNoHandle;
  if (port.ownsBuffer && port.readBuffer != nullptr) {
    delete[] port.readBuffer;
    port.readBuffer = nullptr;
  }
  port.ownsBuffer = false;
  if (err == 0) {
    SerialLog(port, kLogVerbose, port.portName[0] ? port.portName : tag,
              "DSClose closed comm port");
    return 1;
  }
  SerialLog(port, kLogError, port.portName[0] ? port.portName : tag,
            "DSClose failed to close comm port (error %d)", err);
  return -err;
}

int LineRead(int fd, char* dest, int maxLength, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, waitMs);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return -errno;
  if (ready == 0) return 0;
  if (p.revents & POLLNVAL) return -EBADF;
  ssize_t n;
  do {
    n = read(fd, dest, static_cast<std::size_t>(maxLength));
  } while (n < 0 && errno == EINTR);
  if (n > 0) return static_cast<int>(n);
  if (n < 0 && errno != EAGAIN) return -errno;
  // poll said readable but nothing came: the other end has hung up.
  if (n == 0 || (p.revents & (POLLHUP | POLLERR))) return -EIO;
  return 0;
}

LineWriteResult LineWrite(int fd, const char* data, int count, uint64_t limitMs) {
  const uint32_t start = MsClock();
  int done = 0;
  int failure = 0;  // the errno of a failed write, ETIMEDOUT when the time ran out
  while (done < count && failure == 0) {
    ssize_t n = write(fd, data + done, static_cast<std::size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || errno != EAGAIN) {
      failure = n < 0 ? errno : EIO;
      break;
    }
    // The driver's queue is full: wait until it takes bytes again, within the time-out.
    const int waitMs = RemainingMs(limitMs, MsClock() - start, kMaxPollMs);
    if (waitMs == 0) {
      failure = ETIMEDOUT;
      break;
    }
    pollfd p{fd, POLLOUT, 0};
    const int ready = poll(&p, 1, RealWaitMs(waitMs));
    if (ready < 0 && errno != EINTR) failure = errno;
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) {
      failure = EIO;
    }
  }
  LineWriteResult result;
  result.done = done;
  result.timedOut = failure == ETIMEDOUT;
  result.error = result.timedOut ? 0 : failure;
  return result;
}

void LineDiscardInput(int fd) {
  tcflush(fd, TCIFLUSH);
}

// Waits, within 10 ms per queued byte plus 100 ms (a write's limit), until the
// driver has sent what it holds; then drops whatever has not gone out.
static void DrainOutput(int fd) {
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
  const uint32_t limitMs = static_cast<uint32_t>(queued) * 10 + 100;
  const uint32_t start = MsClock();
  while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && MsClock() - start < limitMs) {
    PumpDelay(1);
  }
  if (queued > 0) tcflush(fd, TCOFLUSH);
}

int DSHostBaud(SerialPort& port, uint32_t baud) {
  if (baud == port.baud) return 0;
  if (port.portName[0] == '\0') return -6;
  termios tio{};
  int err = 0;
  speed_t speed = SpeedFor(baud);
  if (tcgetattr(port.handle, &tio) != 0) {
    err = errno;
  } else if (speed == 0 || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) {
    err = EINVAL;
  } else {
    // What was written goes out at the old rate first, but a line that stopped taking
    // bytes is not waited for forever (TCSADRAIN would): it is given as long as a
    // write of what is queued, then the rest is dropped.
    DrainOutput(port.handle);
    if (tcsetattr(port.handle, TCSANOW, &tio) != 0) err = errno;
  }
  if (err != 0) {
    SerialLog(port, kLogError, DSTag(port),
              "DSHostBaud failed to apply new baud rate \"%d\" (error %d)", static_cast<int>(baud),
              err);
    return -err;
  }
  port.baud = baud;
  return 1;
}

}  // namespace kivo
