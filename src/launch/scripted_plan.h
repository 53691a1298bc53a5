#pragma once
// Reading the process environment and the scripted-run variables in it; the
// plan's types are shared vocabulary (api/), the reading is start-up's.
#include "api/scripted_run.h"

namespace tovra {

EnvLookup process_env();

ScriptedPlan parse_scripted_plan(const EnvLookup& env, const KeyNameLookup& key_for_name);

}  // namespace tovra
