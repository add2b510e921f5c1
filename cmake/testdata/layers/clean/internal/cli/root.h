// The top of the fixture tree.
#include "internal/support/text.h"
