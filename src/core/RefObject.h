// RefObject: the reference-counted base of objects that cross threads or lists (track records,
// track lists, media sources, library jobs, the Library and the SourceList).
//
// A new object holds one reference, owned by its creator. Whoever stores the object takes a
// reference with AddRef and gives it back with Release; the object is never deleted directly.
// The count is atomic, so references may be taken and dropped on any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavu {

class RefObject {
public:
    RefObject() = default;
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;

    // 1 when other is this very object; a class may compare keys instead.
    virtual int Equals(const RefObject* other) const { return other == this ? 1 : 0; }
    virtual std::int32_t GetRefCount() const { return refCount_.load(std::memory_order_acquire); }
    virtual RefObject* AddRef() {
        refCount_.fetch_add(1, std::memory_order_relaxed);
        return this;
    }
    // Drops one reference; the last one destroys the object.
    virtual void Release() {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    virtual RefObject* Self() { return this; }

protected:
    virtual ~RefObject() = default;

private:
    std::atomic<std::int32_t> refCount_{1};
};

// Holds one reference and gives it back when it goes; for code that owns a RefObject for a scope
// or as a member. Adopt takes over a reference the caller already holds.
template <typename T>
class Ref {
public:
    Ref() = default;
    static Ref Adopt(T* object) {
        Ref ref;
        ref.object_ = object;
        return ref;
    }
    static Ref Share(T* object) {
        if (object) object->AddRef();
        return Adopt(object);
    }
    Ref(const Ref& other) : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { Reset(); }

    void Reset() {
        if (object_) object_->Release();
        object_ = nullptr;
    }
    // Hands the reference to the caller.
    T* Detach() {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace tavu
