// What the measurement control's tests share: one engine start and one settings folder for
// the whole program (the engine reads where its settings file lies when it starts), and
// settings put back to their defaults before each test.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ctl_support.h"
#include "ctl_test_engine.h"
#include "os/folders.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"

namespace meastest {

class EngineHeld : public vx::ctltest::EngineHeld {
public:
    EngineHeld() : vx::ctltest::EngineHeld("measpane") {}
    // An empty settings file, and the categories the control writes read from it again.
    static void FreshSettings() {
        std::ofstream(Settings(), std::ios::trunc) << "";
        // A reload keeps what the file does not name: the tool an earlier test chose goes.
        if (auto* m = static_cast<CFG_MeasurementWindowSettings*>(CFG_GetDefaults(CFG_MEASUREMENT_WINDOW, 1)))
            m->tool = 0;
        CFG_GetDefaults(CFG_INITIAL_WINDOW, 1);
    }
};

} // namespace meastest
