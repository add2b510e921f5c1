// Every include of a header of the tree below compiles; only the last two
// are written as the layer test asks.
#include <internal/cli/root.h>
#include "../cli/root.h"
#  include "internal/cli/root.h"
	#	include	"internal/support/../cli/root.h"
#include "helper.h"
#include <internal/support/helper.h>
#include <vector>
#include "internal/support/helper.h"
