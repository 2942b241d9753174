/* Preloaded into the sanitized test run: libraries are never unloaded, so the leak check at exit still
   sees the memory that a library's globals hold and names the library of every allocation. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
