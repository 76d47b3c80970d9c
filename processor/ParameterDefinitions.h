#pragma once

// The table of controls lives with the engine, whose holder maps the same indices, so that the
// engine's own tests and benchmarks read it without the processor.
#include "Parameters.h"
