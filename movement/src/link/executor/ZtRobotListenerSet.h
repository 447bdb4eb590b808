#pragma once

// CZtRobotListenerSet: the listeners of one report source (borrowed, not counted) with the
// mutex that guards them; the executor's link listeners, a limbs object's and the debug
// interface's.
//
// Thread notes: thread-safe. Calls to listeners run with the mutex held, so once Remove
// returns the listener is never called again; a listener must therefore not add or remove
// listeners of the same set from inside a call (it would wait on itself).

#include <mutex>
#include <set>

template <class Listener> class CZtRobotListenerSet
{
  public:
    // Adds listener; false for null or one already in the set. whenAdded(listener) runs
    // first with the mutex held, so a first call it makes is never overtaken by a report.
    template <class Call> bool Add(Listener* listener, Call&& whenAdded)
    {
        if (listener == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        if (m_listeners.count(listener) != 0)
            return false;
        whenAdded(listener);
        m_listeners.insert(listener);
        return true;
    }
    bool Add(Listener* listener)
    {
        return Add(listener, [](Listener*) {});
    }

    // Removes listener if it is in the set (true when it was); null is ignored.
    bool Remove(Listener* listener)
    {
        if (listener == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        return m_listeners.erase(listener) != 0;
    }

    // Calls call(listener) for every listener, with the mutex held.
    template <class Call> void ForEach(Call&& call)
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        for (Listener* listener : m_listeners)
            call(listener);
    }

    // Runs body(forEach) with the mutex held, for a source whose own state the same mutex
    // guards: body updates it, then calls forEach(call) to reach every listener.
    template <class Body> void Locked(Body&& body)
    {
        std::lock_guard<std::mutex> lock(m_listenersMutex);
        auto forEach = [this](auto&& call) {
            for (Listener* listener : m_listeners)
                call(listener);
        };
        body(forEach);
    }

  private:
    std::mutex m_listenersMutex;
    std::set<Listener*> m_listeners;
};
