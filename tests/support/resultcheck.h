#pragma once
// A Result in an assertion: a failure shows its reason.
#include "talvor/result.h"

#include <gtest/gtest.h>

namespace testsupport {

template <typename T>
::testing::AssertionResult ok(const talvor::Result<T> &result)
{
    if (result)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.error().message.toStdString();
}

} // namespace testsupport
