// An include after code is read too, and the characters a CMake list
// treats specially ([ ] ; \) change nothing.
#pragma once
inline int seven() { return 7; }  // [
 # include "../cli/root.h" // ; \
