// AutopilotAnswer: the owner of the Engine's thread answering the autopilot's state notice (Engine
// event 1017) with command 1010. The notice is broadcast on a deck's command thread, and the command
// must run on the Engine's thread: this listener only notes the notice, and Answer, called on the
// Engine's thread, posts the command. The desktop program does the same through its main window's
// message queue; the command-line tool and the tests call Answer between the blocks they render.
//
// Threads: OnNotify on any thread; Answer on the Engine's thread. Listens to the Engine.
#pragma once

#include <atomic>

#include "core/Notifier.h"
#include "engine/Engine.h"

namespace tavu {

class AutopilotAnswer final : public Listener {
public:
    void OnNotify(int, Word code, Word, Word) override {
        if (code == Engine::kEventAutopilotChanged) pending_.store(true);
    }
    // Posts command 1010 to the Engine when a notice came since the last call; true when it did.
    bool Answer(Engine& engine) {
        if (!pending_.exchange(false)) return false;
        engine.Post(Engine::kAdvanceAutopilot, 0, 0);
        return true;
    }

private:
    std::atomic<bool> pending_{false};
};

}  // namespace tavu
