#pragma once
#include "internal/support/text.h"
