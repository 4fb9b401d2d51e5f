#pragma once
// An unexpected failure carries its number to the program-wide handler, which counts it and lets
// the program go on with the next step or command.
#include <stdexcept>
#include <string>

namespace tolmak {

inline constexpr int kFailureKeyEventNotAvailable = 5;
inline constexpr int kFailureFileNotFound = 53;
inline constexpr int kFailureInputPastEnd = 62;
inline constexpr int kFailureBadFileName = 64;
inline constexpr int kFailureDeviceIo = 57;
inline constexpr int kFailureInternal = 51;
inline constexpr int kFailurePathAccess = 75;

class Failure : public std::runtime_error {
  public:
    Failure(int number, const std::string& what) : std::runtime_error(what), number_(number) {}
    int number() const { return number_; }

  private:
    int number_;
};

}  // namespace tolmak
