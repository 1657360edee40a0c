// WmaPlugin: the WMA decoder plug-in library (libvexilwma.so) loaded with dlopen, and the calls
// resolved from it. The program uses one instance, Installed(), loaded once from the folder of
// the running program only: never from the library search path or the working folder, so that
// no library planted there is ever run. The build puts a copy of the plug-in beside every program
// that decodes audio (the tool, the test and benchmark programs).
//
// The plug-in is usable when it loads, its three required calls (CreateCodec, GetOptimalReadSize,
// OnPosition) resolve, a codec can be created and FFmpeg inside it has a WMA decoder. Problem()
// says why it is not.
//
// Threads: Installed() may be called from any thread (loaded on first use); the calls are then
// read-only. Owned by whoever constructs it; the library is unloaded when it is destroyed.
#pragma once

#include <cstdint>
#include <string>

namespace tavu {

class WmaPlugin {
public:
    static constexpr const char* kLibraryName = "libvexilwma.so";

    // The plug-in's calls; any may be null when the library lacks it.
    struct Calls {
        int (*createCodec)(void** handle) = nullptr;
        void (*deleteCodec)(void* handle) = nullptr;
        int (*setFrameSize)(void* handle, unsigned frames, unsigned channels, unsigned rate) = nullptr;
        int (*idle)(void* handle) = nullptr;
        long long (*availableLength)(void* handle) = nullptr;
        int (*open)(void* handle, const char* path, int flag) = nullptr;
        void (*close)(void* handle) = nullptr;
        long long (*getLength)(void* handle) = nullptr;
        int (*getSampleRate)(void* handle) = nullptr;
        int (*getChannels)(void* handle) = nullptr;
        int (*getOptimalReadSize)(void* handle) = nullptr;
        unsigned (*onReadDoubleSamples)(void* handle, double* out, unsigned frames, std::uint32_t startLow,
                                        std::int32_t startHigh, unsigned channels) = nullptr;
        unsigned (*onReadShortSamples)(void* handle, short* out, unsigned frames, std::uint32_t startLow,
                                       std::int32_t startHigh, unsigned channels) = nullptr;
        void (*onPosition)(void* handle, std::uint32_t frameLow, std::int32_t frameHigh) = nullptr;
        // Optional: why the last Open failed.
        const char* (*getOpenError)(void* handle) = nullptr;
    };

    // The plug-in beside the running program, loaded on first use.
    static const WmaPlugin& Installed();

    // Loads the library at exactly this path (an absolute path: dlopen then searches nowhere).
    explicit WmaPlugin(const std::string& libraryPath);
    ~WmaPlugin();
    WmaPlugin(const WmaPlugin&) = delete;
    WmaPlugin& operator=(const WmaPlugin&) = delete;

    bool Usable() const { return usable_; }
    // Why the plug-in is not usable; "" when it is.
    const std::string& Problem() const { return problem_; }
    const Calls& calls() const { return calls_; }
    // The calls the plug-in lacks beyond the required three, space-separated ("" when none). A
    // source refuses to open files with such a plug-in rather than play silence.
    const std::string& MissingCalls() const { return missing_; }

private:
    void* library_ = nullptr;
    Calls calls_;
    bool usable_ = false;
    std::string problem_;
    std::string missing_;
};

// The folder of the running program, with a trailing '/'; "" when it cannot be found.
std::string ProgramFolder();

}  // namespace tavu
