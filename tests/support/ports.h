// Free TCP ports on 127.0.0.1 for tests that run in parallel.
#pragma once

namespace quillet_test {

// Returns the first of `count` consecutive ports that are free at the moment of the call.
int free_port_block(int count = 1);

}  // namespace quillet_test
