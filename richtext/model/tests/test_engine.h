// The model tests' view engine: the fixed-metric engine shared with the
// benchmarks.
#pragma once

#include "tests/support/richtext_test_engine.h"
