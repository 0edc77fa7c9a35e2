#include "tests/support/file_access.h"

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kivo::test {

#ifdef __linux__
namespace {

// Reading and searching past any mode, and writing past any mode.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool Capabilities(__user_cap_data_struct (&data)[2], bool set) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

FileModesApply::FileModesApply() {
  __user_cap_data_struct data[2] = {};
  if (!Capabilities(data, false)) return;
  saved_[0] = data[0].effective;
  saved_[1] = data[1].effective;
  ok_ = true;
  if ((data[0].effective & kOverrides) == 0) return;  // not root: modes apply already
  data[0].effective &= ~kOverrides;
  ok_ = lowered_ = Capabilities(data, true);
}

FileModesApply::~FileModesApply() {
  if (!lowered_) return;
  __user_cap_data_struct data[2] = {};
  if (!Capabilities(data, false)) return;
  // They stay in the permitted set, so the thread may raise them again.
  data[0].effective = saved_[0];
  data[1].effective = saved_[1];
  Capabilities(data, true);
}
#else
FileModesApply::FileModesApply() : ok_(true) {}
FileModesApply::~FileModesApply() = default;
#endif

}  // namespace kivo::test
