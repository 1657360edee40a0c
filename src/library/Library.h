// Library: the object through which the rest of the system changes the music library database.
// A reference-counted component (sender id 5) that the Engine makes at construction and opens on
// the library file.
//
// This is its lifetime and message face: made by CreateLibrary, opened on a path, closed, released.
// Requests are accepted and ignored until the request queue and its jobs arrive with the library
// work; nothing is written yet.
//
// Threads: Open, Close and the accessors on the Engine's thread. Owned by whoever holds references
// (the Engine, the SourceLists); never deleted directly.
#pragma once

#include <string>

#include "core/Notifier.h"
#include "core/RefObject.h"

namespace tavu {

class Library : public RefObject, public Notifier {
public:
    // Opens the library at `path`. Returns a status (0 opened, 1 already open, 4 empty path).
    virtual int Open(const std::string& path);
    virtual void Close();
    const std::string& GetPath() const { return path_; }
    bool IsOpen() const { return open_; }
    // The automatic-scan switch: whether newly added tracks are analysed in the background.
    bool GetAutoScan() const { return autoScan_; }
    void SetAutoScan(bool on) { autoScan_ = on; }

private:
    friend int CreateLibrary(int senderId, Library** out);
    explicit Library(int senderId) : Notifier(senderId) {}

    std::string path_;
    bool open_ = false;
    bool autoScan_ = true;
};

// Makes a Library holding one reference for the caller: 0 made, 2 out of memory, 4 null `out`.
int CreateLibrary(int senderId, Library** out);

}  // namespace tavu
