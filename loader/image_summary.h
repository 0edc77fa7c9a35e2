// A readable description of the loader engine's current firmware image.
#pragma once

#include <string>

namespace kivo {

class KivoBSLHost;

// Several lines: name, version, instrument type, where the image came from, its
// length and character sum, each section with its address and size, the vectors,
// the result of CheckImageForDigitalSensor with its problem, and the state of the
// image's own self-check.
std::string DescribeImage(const KivoBSLHost& host);

// BSLCheckImageFits against the digital sensor's flash as the type table gives it.
int CheckImageForDigitalSensor(const KivoBSLHost& host, std::string* problem);

}  // namespace kivo
