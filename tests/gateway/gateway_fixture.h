// Drives the gateway's exports against a scripted backend, from a clean process state.
#pragma once

#include "gateway_testing.h"
#include "pcm_gateway.h"
#include "scripted_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvalen::gateway::testing {

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before the new backend is set, so anything still held is released first.
        ad_uninit();
        setBackend(&backend);
        // A device selected by one test must not steer the next.
        ad_set_input_device(nullptr);
        ad_set_output_device(nullptr);
        resetProcessState();
    }

    void TearDown() override
    {
        // Streams a test left running are released while their backend is still installed and
        // alive; the member is destroyed after this.
        ad_uninit();
        setBackend(nullptr);
    }

    static ScriptedDevice device(std::string name, bool isDefault = false, std::vector<NativeFormat> formats = {})
    {
        return {std::move(name), isDefault, std::move(formats)};
    }

    ScriptedBackend backend;
};

} // namespace quorvalen::gateway::testing
