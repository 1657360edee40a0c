/*
 * Loads the WMA plug-in library by absolute path, resolves its calls by name and probes it once by
 * creating a codec. The constructor leaves either usable_ set or a problem_ text, and separately
 * lists absent optional calls in missing_, which WmaSource checks before opening any file;
 * Installed keeps one such instance for the rest of the program.
 */
#include "sources/WmaPlugin.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>

namespace tavu {

namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& target) {
    // dlsym returns an untyped pointer; the cast gives it the call's declared signature, and a
    // null result means the name is absent.
    target = reinterpret_cast<Function>(dlsym(library, name));
    return target != nullptr;
}

}  // namespace

std::string ProgramFolder() {
    std::array<char, PATH_MAX> buffer{};
    // readlink does not terminate its result, so one byte is held back and the string is built
    // from the returned length; "/opt/app/bin/tool" gives "/opt/app/bin/".
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

const WmaPlugin& WmaPlugin::Installed() {
    // A function-local static is built once, thread-safely, on the first call; when the folder is
    // unknown an empty path goes in, which the constructor refuses with its problem text.
    static const WmaPlugin plugin(ProgramFolder().empty() ? std::string() : ProgramFolder() + kLibraryName);
    return plugin;
}

WmaPlugin::WmaPlugin(const std::string& libraryPath) {
    // Only an absolute path: a bare name would make dlopen search the library path.
    if (libraryPath.empty() || libraryPath.front() != '/') {
        problem_ = "the WMA plug-in's folder (the program's own) cannot be found";
        return;
    }
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* reason = dlerror();
        problem_ = "the WMA plug-in " + libraryPath + " cannot be loaded: " + (reason ? reason : "unknown reason");
        return;
    }
    std::string lacking;
    if (!Resolve(library_, "CreateCodec", calls_.createCodec)) lacking += " CreateCodec";
    if (!Resolve(library_, "GetOptimalReadSize", calls_.getOptimalReadSize)) lacking += " GetOptimalReadSize";
    if (!Resolve(library_, "OnPosition", calls_.onPosition)) lacking += " OnPosition";
    const auto optional = [this](const char* name, auto& target) {
        if (!Resolve(library_, name, target)) missing_ += missing_.empty() ? name : std::string(" ") + name;
    };
    optional("DeleteCodec", calls_.deleteCodec);
    optional("SetFrameSize", calls_.setFrameSize);
    optional("Idle", calls_.idle);
    optional("AvailableLength", calls_.availableLength);
    optional("Open", calls_.open);
    optional("Close", calls_.close);
    optional("GetLength", calls_.getLength);
    optional("GetSampleRate", calls_.getSampleRate);
    optional("GetChannels", calls_.getChannels);
    optional("OnReadDoubleSamples", calls_.onReadDoubleSamples);
    optional("OnReadShortSamples", calls_.onReadShortSamples);
    // GetOpenError is neither required nor counted as missing: WmaSource falls back to its own
    // text when it is null.
    Resolve(library_, "GetOpenError", calls_.getOpenError);
    if (!lacking.empty()) {
        problem_ = "the WMA plug-in lacks the call(s)" + lacking;
        return;
    }
    void* handle = nullptr;
    // Creating a codec proves the decoder exists; the probe handle is deleted at once when
    // DeleteCodec resolved.
    if (calls_.createCodec(&handle) == 0) {
        problem_ = "the WMA plug-in cannot create a decoder (no WMA decoder in its FFmpeg)";
        return;
    }
    if (handle != nullptr && calls_.deleteCodec != nullptr) calls_.deleteCodec(handle);
    usable_ = true;
}

WmaPlugin::~WmaPlugin() {
    if (library_ != nullptr) dlclose(library_);
}

}  // namespace tavu
