#pragma once
#include "internal/cli/root.h"
