// The reserved block of the program editions, linked into qk1501 and qko1501 by the checker's
// CMakeLists so that their check values leave it out even where no source of theirs includes
// stamp_block.h. Including the header elsewhere as well is harmless: the block is one inline
// variable, so a program holds one copy of it.
#include "checker/stamp_block.h"
