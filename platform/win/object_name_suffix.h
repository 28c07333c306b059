// A suffix for the names of the extension's named kernel objects, so that end-to-end tests can
// run a served extension whose pause events no paging server (and no other test) shares.
// Products never set it: without it the names are the paging server's.
#pragma once

#include <string>

namespace sdx::win {

// The value of SDX_OBJECT_NAME_SUFFIX, empty when it is not set.
std::string ObjectNameSuffix();

}  // namespace sdx::win
