#include "internal/cli/frame/flags.h"
#include "internal/testsupport/fake.h"
