// Host side of the sensor's resident bootstrap loader: the firmware image, its
// vectors, the loader command protocol, erase, upload and TI-Text files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "loader/embedded_image.h"
#include "transport/serial_port.h"

namespace kivo {

class KivoLog;

// Progress hook: total and done units (image characters for 'W', 512-byte
// segments for 'X'), phase 1 while running and 2 once at the end, the operation
// letter. Returning false cancels the operation with -40.
using BSLProgressHook =
    std::function<bool(uint32_t total, uint32_t done, int phase, char operation)>;

constexpr int kBSLBufferBytes = 544;
constexpr int kVectorCount = 16;
constexpr int kImageNameChars = 64;
constexpr uint8_t kDigitalSensorImageType = 10;

class KivoBSLHost : public SerialPort {
 public:
  // Copies and checks the embedded image; problems are left in `status`.
  explicit KivoBSLHost(KivoLog* log);
  // Same, from other image data (tests, other builds).
  KivoBSLHost(KivoLog* log, const EmbeddedImage& image);
  ~KivoBSLHost();
  KivoBSLHost(const KivoBSLHost&) = delete;
  KivoBSLHost& operator=(const KivoBSLHost&) = delete;

  // --- port ownership ---
  int BSLHandOff(int portHandle, char* lentReadBuffer, const char* portName, bool reportProgress,
                 uint32_t retries);
  int BSLRelease();
  int BSLDisconnect();

  // --- one framed exchange; `answer` holds at least 21 bytes ---
  int BSLCommand(char letter, const char* argument, int argumentLength, char awaited, char* answer,
                 uint32_t* elapsedMs);
  int BSLCommand(char letter, const uint32_t* values, int valueCount, char awaited, char* answer,
                 uint32_t* elapsedMs, bool twentyBit);

  // --- attach and check ---
  int BSLAttach();
  int BSLCheck(const char* portName, uint32_t baud);

  // --- erase and upload ---
  int BSLEraseINFO(uint32_t address, uint32_t count, uint32_t step, bool twentyBit);
  int BSLEraseFlash(uint32_t from, uint32_t to, bool twentyBit);
  int BSLSendAddress(uint32_t address, bool twentyBit);
  int BSLSendFirmware(bool twentyBit);
  int BSLSendVectors();

  // --- TI-Text files ---
  int BSLLoadTIFile(const char* path);
  int BSLWriteTIFile(const char* path);

  // The hook called during erase and upload while reportProgress is set.
  void SetProgressHook(BSLProgressHook hook) { progressHook_ = std::move(hook); }

  uint32_t loaderVersion = 0;
  char imageName[kImageNameChars + 1] = {};
  int32_t imageVersion = 0;
  uint8_t imageType = kDigitalSensorImageType;
  int32_t status = 0;
  uint32_t imageLength = 0;
  std::string imageText;  // image-text form: "@" + 5 address digits + 4-digit words, per section
  std::array<uint32_t, kVectorCount> vectors{};
  bool connected = false;
  bool reportProgress = false;
  uint32_t retries = 3;
  bool imageFromFile = false;
  std::array<char, kBSLBufferBytes> commandBuffer{};
  std::array<char, kBSLBufferBytes> blockBuffer{};

 private:
  bool Progress(uint32_t total, uint32_t done, int phase, char operation);
  BSLProgressHook progressHook_;
};

}  // namespace kivo
