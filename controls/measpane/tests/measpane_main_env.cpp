// The program's one engine start (see measpane_fixture.h).
#include "measpane_fixture.h"

namespace {
const auto* const g_engine = ::testing::AddGlobalTestEnvironment(new meastest::EngineHeld);
}
