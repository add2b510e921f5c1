#include "internal/support/text.h"

#include <gtest/gtest.h>
#include <curl/curl.h>
#include <vector>
#  include "internal/support/text.h"
#include "missing_in_the_tree.h"
