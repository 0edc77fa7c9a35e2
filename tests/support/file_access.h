// File modes that hold for root too. Root passes every file mode through two
// capabilities; a test that needs an unreadable file drops them from the calling
// thread (capabilities are per thread on Linux) for as long as the object lives.
#pragma once

namespace kivo::test {

class FileModesApply {
 public:
  FileModesApply();
  ~FileModesApply();
  FileModesApply(const FileModesApply&) = delete;
  FileModesApply& operator=(const FileModesApply&) = delete;
  // False when the thread's capabilities could not be read or lowered.
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool lowered_ = false;
  unsigned saved_[2] = {};  // the effective sets as they were
};

}  // namespace kivo::test
