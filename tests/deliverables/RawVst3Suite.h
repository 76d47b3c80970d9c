// The test suites of the raw VST3 host programs: the plug-in's module is loaded once for all the
// tests of a suite, as a host keeps a module loaded while it makes and ends instances.
#pragma once

#include "RawVst3Host.h"

#include <gtest/gtest.h>

#include <memory>

namespace RawVst3Host
{
class ModuleSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<Module> (QUORVEL_VST3_BINARY); }
    static void TearDownTestSuite() { module.reset(); }

    static inline std::unique_ptr<Module> module;
};
} // namespace RawVst3Host
