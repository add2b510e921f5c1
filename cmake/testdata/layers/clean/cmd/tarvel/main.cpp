#include "internal/cli/root.h"
#include "internal/cli/frame/flags.h"
