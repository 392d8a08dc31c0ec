// Runs a piece of the tool with its standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/console.h"

template <typename Action>
std::string CaptureOutput(Action action) {
    InitOutputHandle();
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}
