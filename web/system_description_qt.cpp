// The system description on Linux, from what Qt reads of the system.
#include <QString>
#include <QSysInfo>

#include "web/system_description.h"

namespace kivo::web {

std::string SystemDescription() {
  UnixSystem system;
  system.productName = QSysInfo::prettyProductName().toStdString();
  system.productVersion = QSysInfo::productVersion().toStdString();
  system.kernelType = QSysInfo::kernelType().toStdString();
  system.kernelVersion = QSysInfo::kernelVersion().toStdString();
  system.architecture = QSysInfo::currentCpuArchitecture().toStdString();
  return DescribeUnix(system);
}

}  // namespace kivo::web
