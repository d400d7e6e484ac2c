/* Preloaded into every test of the sanitizer build (and every program a test
 * starts). It turns dlclose() into a no-op, so no library is unloaded before
 * the leak checker runs at exit. A library that is unloaded earlier (Mesa's
 * OpenGL driver is, when Qt drops its last context) takes its global
 * variables with it: whatever they still pointed to would be reported as
 * leaked, from a module that can no longer be named. Keeping the library
 * loaded keeps those blocks reachable and keeps the stacks of real leaks
 * readable. The library has no sanitizer of its own, so the programs a test
 * starts that are not built here are not changed otherwise. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
