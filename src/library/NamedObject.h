// NamedObject: a reference-counted object with a display name (track records, track lists, media
// sources).
//
// Threads: the name may be read on one thread while another sets it (a record edited on the GUI
// thread is saved on the LibraryWorker thread); a small lock keeps the text whole.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "core/RefObject.h"

namespace tavu::library {

class NamedObject : public RefObject {
public:
    NamedObject() = default;
    explicit NamedObject(std::string name) : name_(std::move(name)) {}

    virtual std::string GetName() const {
        std::lock_guard lock(nameMutex_);
        return name_;
    }
    virtual void SetName(std::string_view name) {
        std::lock_guard lock(nameMutex_);
        name_.assign(name);
    }

private:
    mutable std::mutex nameMutex_;
    std::string name_;
};

}  // namespace tavu::library
