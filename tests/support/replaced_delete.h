// The operator delete pair for a test program that replaces operator new with one taking its
// memory from malloc. Include it in exactly one file of that program.
#pragma once

#include <cstddef>
#include <cstdlib>

// free is the match of the replaced operator new; GCC cannot see that through the replacement
// and warns where the two meet after inlining.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop
