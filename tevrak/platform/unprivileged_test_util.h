#pragma once
// The tests of susdata still include the helper here; it lives in posix/.
#include "tevrak/platform/posix/unprivileged_test_util.h"
