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

// Cancel check: returns true when the running operation is to stop.
using BSLCancelCheck = std::function<bool()>;

constexpr int kBSLCancelled = -40;
constexpr int kBSLOutOfMemory = -60;
constexpr int kBSLNotTIText = -100;  // a firmware file that is not TI-Text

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
  // Forgets the port without closing it; 1.
  int BSLRelease();
  // Closes the port when the engine opened it itself (BSLCheck) and returns the
  // close result; a borrowed port (BSLHandOff) is only forgotten, with the result
  // 1, since its lender still holds it. 0 when not connected.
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
  // 1, -100 (not TI-Text), -60 (out of memory) or minus the errno. The image in
  // use (text, length, vectors, name, version, type, imageFromFile) is replaced
  // only when the whole file was accepted; a failed load leaves all of it as it was.
  // On -100 `loadProblem` says why ("line 3: ..."); it is empty after any other result.
  int BSLLoadTIFile(const char* path);
  // The current image as a line-wrapped listing of its image text (words most
  // significant byte first, no "q"): for reading, not a file BSLLoadTIFile takes.
  // 1, -60 (out of memory) or minus the errno.
  int BSLWriteTIFile(const char* path);
  // The current image as TI-Text that BSLLoadTIFile (and other tools) read back as
  // the same image text and vectors. 1, -60 (out of memory) or minus the errno.
  int BSLWriteTITextFile(const char* path);

  // The hook called during erase and upload while reportProgress is set.
  void SetProgressHook(BSLProgressHook hook) { progressHook_ = std::move(hook); }
  // Asked before every erase, address, data and vector frame, before every retry
  // and before each attach try, whether reportProgress is set or not. When it
  // returns true the operation stops there with -40 (kBSLCancelled) and logs its
  // failure line once; no further frame is sent. An empty check never stops.
  void SetCancelCheck(BSLCancelCheck check) { cancelCheck_ = std::move(check); }
  // True when a cancel check is set and asks to stop.
  bool CancelRequested() const { return cancelCheck_ && cancelCheck_(); }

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
  std::string loadProblem;  // why the last BSLLoadTIFile refused its file, in words
  std::array<char, kBSLBufferBytes> commandBuffer{};
  std::array<char, kBSLBufferBytes> blockBuffer{};

 private:
  bool Progress(uint32_t total, uint32_t done, int phase, char operation);
  // Drops the port, borrowed or already closed, without touching it.
  void Forget();
  BSLProgressHook progressHook_;
  BSLCancelCheck cancelCheck_;
  // The engine opened its port itself (BSLCheck) rather than borrowing it.
  bool ownsPort_ = false;
};

}  // namespace kivo
