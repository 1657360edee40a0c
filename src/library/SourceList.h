// SourceList: the browsable lists of the library (the library list and one list per audio disc)
// and the current list and track the user has picked. A reference-counted component whose sender
// id is given at construction (4 for the Engine's own); its Post is handled at once.
//
// This is its lifetime and the current-track query the Engine uses; the lists themselves arrive
// with the library browsing work. Until then no list is current and GetCurrentTrack finds nothing.
//
// Threads: the Engine's (GUI) thread. Owned through references; never deleted directly.
#pragma once

#include "core/Notifier.h"
#include "core/RefObject.h"

namespace tavu {

class Library;

class SourceList : public RefObject, public Notifier {
public:
    // Opens the list set on `library`, keeping a reference to it. Returns a status: 0 opened,
    // 1 already open, 4 no library.
    virtual int Open(Library* library);
    // Gives the library back. Safe when not open.
    virtual void Close();
    // The current track with a reference for the caller: 0 found, 4 null `out`, 5 nothing there.
    virtual int GetCurrentTrack(RefObject** out);
    // The current track index; -1 when none was picked.
    virtual int GetCurrentTrackIndex() const { return currentTrackIndex_; }
    bool IsOpen() const { return library_ != nullptr; }

protected:
    ~SourceList() override;

private:
    friend int CreateSourceList(int senderId, SourceList** out);
    explicit SourceList(int senderId) : Notifier(senderId) {}

    Library* library_ = nullptr;  // one reference while open
    int currentTrackIndex_ = -1;
};

// Makes a SourceList holding one reference for the caller: 0 made, 2 out of memory, 4 null `out`.
int CreateSourceList(int senderId, SourceList** out);

}  // namespace tavu
