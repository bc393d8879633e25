// emscripten's libc declares mount and umount2 but has neither: here they
// refuse, as they do for a user who is not root, and the tests that need a
// small file system skip.
#include <errno.h>

int mount(const char* source, const char* target, const char* type, unsigned long flags, const void* data)
{
    (void)source, (void)target, (void)type, (void)flags, (void)data;
    errno = EPERM;
    return -1;
}

int umount2(const char* target, int flags)
{
    (void)target, (void)flags;
    errno = EPERM;
    return -1;
}
