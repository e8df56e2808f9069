#include "platform/ctb/iobase.h"
namespace ctb {
int IOBase::Readv(char* buf, size_t len, unsigned int timeout_ms) {
    return 0;
}
int IOBase::Writev(const char* buf, size_t len, unsigned int timeout_ms) {
    return 0;
}
}  // namespace ctb
