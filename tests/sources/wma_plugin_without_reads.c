/* An older WMA plug-in for the tests: its required calls work and CreateCodec succeeds, but it
   has no read calls, so a source must refuse to open files with it. */
#include <stdint.h>

static int codec;

int CreateCodec(void** handle) {
    *handle = &codec;
    return 1;
}
void DeleteCodec(void* handle) { (void)handle; }
int GetOptimalReadSize(void* handle) { (void)handle; return 4096; }
void OnPosition(void* handle, uint32_t low, int32_t high) { (void)handle; (void)low; (void)high; }
int Open(void* handle, const char* path, int flag) { (void)handle; (void)path; (void)flag; return 1; }
