#pragma once
#include "automation/automation_export.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace automation {

// The reasons a late-bound call ends in an exception rather than a result.
// The numbers are the usual automation run-time error numbers.
enum class ErrorCode : int32_t {
    Overflow = 6,
    DivisionByZero = 11, // floating-point fault in a computation
    TypeMismatch = 13,
    InvalidPropertyValue = 380,
    MemberNotFound = 438,
    WrongArgumentCount = 450,
    NotAnArray = 5, // invalid procedure call: a VARIANT without the array asked for
};

class AUTOMATION_EXPORT AutomationError : public std::runtime_error {
public:
    AutomationError(ErrorCode code, const std::string &what)
        : std::runtime_error(what),
          code_(code)
    {}
    ~AutomationError() override;
    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

} // namespace automation
