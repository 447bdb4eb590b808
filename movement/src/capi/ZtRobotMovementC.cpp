// The C interface: each function finds its handle's object, calls the C++ interface and
// turns the answer into an error code. No C++ type, exception or allocation crosses it.

#include "capi/ZtRobotCHandles.h"
#include "errors/ZtRobotErrorCodes.h"

#include <ZtRobotMovement/ZtRobotMovement.h>
#include <ZtRobotMovement/ZtRobotMovementC.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

using ZtRobotCHandles::EKind;

// ZtRobotCHandSendPreset and ZtRobotCHandGetPreset copy poses between the C and C++ structs with
// memcpy, so the two must match in size and in the offset of delay; a layout change on either side
// stops the build here.
static_assert(sizeof(SZtRobotCHandPose) == sizeof(SZtRobotHandPose) &&
                  offsetof(SZtRobotCHandPose, delay) == offsetof(SZtRobotHandPose, delay),
              "the C pose is the C++ pose byte for byte");
// CZtCLimbsListener hands the C++ joint changes to the host through a reinterpret_cast, which
// holds only while both structs match in size and in the offset of value.
static_assert(sizeof(SZtRobotCJointChange) == sizeof(SZtRobotJointChange) &&
                  offsetof(SZtRobotCJointChange, value) == offsetof(SZtRobotJointChange, value),
              "the C joint change is the C++ one byte for byte");
// ZtRobotCHandMoveAndWait and ZtRobotCHandStop size their position buffers with
// ZT_C_HAND_JOINT_COUNT, and hosts pass these hand ids back to the SDK, so the C header's numbers
// must equal the SDK's.
static_assert(ZT_C_HAND_JOINT_COUNT == ZtRobotHandUtils::kJointCount &&
                  ZT_C_RIGHT_HAND_ID == ZtRobotHandUtils::kRightHandId &&
                  ZT_C_LEFT_HAND_ID == ZtRobotHandUtils::kLeftHandId,
              "the C interface's hand facts are the SDK's");

namespace {

// The device handed out by GetJoint has no joint for the motor id.
constexpr int kNoJoint = -22;
// How often ZtRobotCWaitReady looks whether the controller has answered.
constexpr std::chrono::milliseconds kAnswerSlice(10);

// True once at least one whole frame has come in. False also when the statistics cannot be read,
// which includes the case where the library has no application.
bool ControllerAnswered()
{
    // Zeroed and given the full struct size, so the export's header check on Size passes and every
    // field this build knows is filled.
    SZtRobotMovementLinkStats stats = {};
    stats.Size = sizeof(stats);
    return ZtRobotMovementGetLinkStats(&stats) && stats.FramesIn > 0;
}

// Why no controller answered, from what the link saw (as ZtRobotCWaitReady documents).
int32_t WhyNoController()
{
    // Prepared as in ControllerAnswered, so a field this build knows but the export leaves unset
    // stays zero.
    SZtRobotMovementLinkStats stats = {};
    stats.Size = sizeof(stats);
    // Unreadable statistics mean no application exists, and that is reported as a time-out.
    if (!ZtRobotMovementGetLinkStats(&stats))
        return ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT;
    // This test comes first, so any received byte outranks the link's history: a peer that sent
    // bytes is reported as framing even when the link also broke.
    if (stats.BytesIn > 0)
        return ZT_MOVEMENT_ERR_FRAMING; // the peer speaks another protocol
    // A connection that broke with no request left unanswered: the peer closes; one whose
    // request timed out: the peer is silent.
    const bool broke = stats.RequestsLinkLost > 0 || stats.LinkLosses > 0 || stats.ReconnectAttempts > 0;
    // With LinkLosses 1 and RequestsTimedOut 0 the result is LINK_DOWN. With LinkLosses 1 and
    // RequestsTimedOut 2 the call falls through and the next test gives SYSTEM_TIMEOUT.
    if (broke && stats.RequestsTimedOut == 0)
        return ZT_MOVEMENT_ERR_LINK_DOWN; // it accepted, then closed or reset
    // Reached with no bytes received, and either the link still connected or at least one request
    // timed out.
    if (stats.Connected != 0 || stats.RequestsTimedOut > 0)
        return ZT_MOVEMENT_ERR_SYSTEM_TIMEOUT; // it accepted and stayed silent
    // Reached only with no byte, no loss, no reconnect attempt, no lost or timed-out request, and
    // no live connection.
    return ZT_MOVEMENT_ERR_CONNECT;            // nothing accepted a connection
}

// Set while a host's callback runs on one of the library's threads (the supervisor's
// system states, the receive thread's reports): a call from it that talks to the controller
// would hold that thread up to a reply time-out, the receive thread its own reply included,
// so it is refused at once.
thread_local int t_callbackDepth = 0;

// The scope counts depth instead of setting a flag, so when scopes nest on one thread the thread
// stays marked until the outermost scope ends.
class CZtCCallbackScope
{
  public:
    CZtCCallbackScope() { ++t_callbackDepth; }
    ~CZtCCallbackScope() { --t_callbackDepth; }
    // Copying is forbidden because each copy would decrement the depth once more than it was
    // incremented.
    CZtCCallbackScope(const CZtCCallbackScope&) = delete;
    CZtCCallbackScope& operator=(const CZtCCallbackScope&) = delete;
};

// WithObject reads this to refuse device calls from host callbacks. The factory's kind is exempt
// there.
bool InLibraryCallback()
{
    return t_callbackDepth > 0;
}

// The library's system states as the C interface sees them: the host's callback, and
// whether the devices exist (for ZtRobotCWaitReady).
class CZtCSystemState final : public IZtRobotMovementSysCallBack
{
  public:
    // Thread: the supervisor thread, or the registering thread for an immediate 2.
    void OnSystemState(int state) override
    {
        // The lock stays held while the host's function runs, so this method, SetCallback,
        // WaitReady and Reset never overlap. Because std::mutex is not recursive, a host callback
        // must not call ZtRobotCSetSystemCallback or ZtRobotCWaitReady on the same thread.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Only READY changes the flag, and no other state clears it, so it stays set until Reset.
        if (state == ZT_SYSTEM_STATE_READY) {
            m_ready = true;
            m_readyChanged.notify_all();
        }
        // The host function may be null when the host never set one; the ready flag is still kept
        // for ZtRobotCWaitReady.
        if (m_callback != nullptr) {
            CZtCCallbackScope scope;
            m_callback(m_context, state);
        }
    }

    // A host that registers after READY already arrived still gets one READY at once, on its own
    // thread, so the transition between ZtRobotCStart and the registration is not lost.
    void SetCallback(ZtRobotCSystemStateFn callback, void* context)
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_callback = callback;
        m_context = context;
        if (m_ready && m_callback != nullptr) {
            // This call is wrapped in a scope too, so device calls from inside it are refused even
            // though it runs on the host's own thread.
            CZtCCallbackScope scope;
            m_callback(m_context, ZT_SYSTEM_STATE_READY);
        }
    }

    // The predicate is checked first, so an earlier READY returns true at once. timeoutMs 0 only
    // looks, and false means READY did not arrive within the whole timeout.
    bool WaitReady(uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_stateMutex);
        return m_readyChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [this] { return m_ready; });
    }

    // ZtRobotCStop calls this so a later start waits for a fresh READY and does not report to the
    // old host function.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_ready = false;
        m_callback = nullptr;
        m_context = nullptr;
    }

  private:
    std::mutex m_stateMutex; // guards everything below; held while the host's callback runs
    std::condition_variable m_readyChanged;
    // Set only by a READY report, cleared only by Reset.
    bool m_ready = false;
    ZtRobotCSystemStateFn m_callback = nullptr;
    void* m_context = nullptr;
};

// One instance per process. It outlives every start; ZtRobotCStart registers it with the library,
// and ZtRobotCStop takes it off and resets it.
CZtCSystemState g_systemState;

// Stops of a hand (ZtRobotCHandStop, from any thread): a wait for arrival notes the count
// when it begins and ends as soon as it changes.
class CZtCHandStops
{
  public:
    // Returns how many stops the hand has had so far. If a later read differs, a stop came after
    // this mark.
    uint64_t Mark(int handId)
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        return m_stops[Slot(handId)];
    }
    // Stops of every hand id are counted, whether or not a wait is running, so a wait that began
    // earlier always sees a change.
    void Stop(int handId)
    {
        {
            std::lock_guard<std::mutex> lock(m_stopMutex);
            ++m_stops[Slot(handId)];
        }
        // Notified after the lock is released, so woken waiters do not block at once on
        // m_stopMutex.
        m_stopped.notify_all();
    }
    // Waits up to timeout for a stop after mark; whether one came.
    bool WaitForStop(int handId, uint64_t mark, std::chrono::steady_clock::duration timeout)
    {
        std::unique_lock<std::mutex> lock(m_stopMutex);
        // The predicate compares with the caller's mark, so a stop that came between Mark and this
        // call ends the wait at once, and spurious wake-ups check again.
        return m_stopped.wait_for(lock, timeout, [&] { return m_stops[Slot(handId)] != mark; });
    }

  private:
    // The left hand's id maps to slot 1; every other id, including the right hand's and any
    // unknown one, shares slot 0.
    static size_t Slot(int handId) { return handId == ZtRobotHandUtils::kLeftHandId ? 1 : 0; }

    std::mutex m_stopMutex; // guards m_stops; pairs with m_stopped
    std::condition_variable m_stopped;
    // One counter per hand. Slot only ever yields 0 or 1.
    uint64_t m_stops[ZtRobotHandUtils::kHandCount] = {};
};

CZtCHandStops g_handStops;
// How often a wait for arrival reads the hand (the hand has no arrival event).
constexpr std::chrono::milliseconds kArrivalPoll(20);
// Written by ZtRobotCStart and ZtRobotCStop only; read by every call.
std::atomic<bool> g_started{false};

// A limb's listener behind a listener handle; registered for its whole life.
// Thread: its calls come on the link's receive thread.
class CZtCLimbsListener final : public IZtRobotMovementLimbsNotify, public ZtRobotCHandles::IOwned
{
  public:
    // The listener registers in its constructor and unregisters in its destructor, so it is
    // registered exactly as long as its handle's table entry owns it.
    CZtCLimbsListener(CZtRobotRef<IZtUnknown> limbs, const SZtRobotCLimbsCallbacks& callbacks, void* context)
        : m_limbs(std::move(limbs)), m_callbacks(callbacks), m_context(context)
    {
        Limbs()->RegisterNotify(this);
    }
    // Runs when ZtRobotCClose or CloseAll drops the owning entry, outside the table's lock.
    // m_limbs still holds the limbs, so the unregister always reaches a live device.
    ~CZtCLimbsListener() override { Limbs()->UnregisterNotify(this); }

    // Each report forwards to its C function only when the host supplied one. A null member just
    // drops that kind of report.
    void OnReport3(IZtRobotMovementLimbs* limbs, const uint8* records, uint32 count) override
    {
        if (m_callbacks.records != nullptr) {
            // Device calls from the host's function fail with NOT_SUPPORTED while this scope is
            // active. They would stall the receive thread that has to deliver their own replies.
            CZtCCallbackScope scope;
            m_callbacks.records(m_context, limbs->GetGroupId(), records, count);
        }
    }
    void OnReport1(IZtRobotMovementLimbs* limbs, uint32 value) override
    {
        if (m_callbacks.value != nullptr) {
            CZtCCallbackScope scope;
            m_callbacks.value(m_context, limbs->GetGroupId(), value);
        }
    }
    void OnJointStates(IZtRobotMovementLimbs* limbs, const uint32* states, uint32 count) override
    {
        if (m_callbacks.jointStates != nullptr) {
            CZtCCallbackScope scope;
            m_callbacks.jointStates(m_context, limbs->GetGroupId(), states, count);
        }
    }
    void OnJointChanges(IZtRobotMovementLimbs* limbs, const SZtRobotJointChange* changes,
                        uint32 count) override
    {
        if (m_callbacks.jointChanges != nullptr) {
            CZtCCallbackScope scope;
            // This cast is sound only because of the static_assert on the joint-change layout at
            // the top of the file.
            m_callbacks.jointChanges(m_context, limbs->GetGroupId(),
                                     reinterpret_cast<const SZtRobotCJointChange*>(changes), count);
        }
    }

  private:
    // As is an unchecked static_cast. It is correct because m_limbs came from a lookup of kind
    // Limbs in ZtRobotCLimbsAddListener.
    IZtRobotMovementLimbs* Limbs() const { return ZtRobotCHandles::As<IZtRobotMovementLimbs>(m_limbs); }

    // The listener's own reference. Closing the limbs handle before the listener handle therefore
    // does not destroy the device it is registered with.
    CZtRobotRef<IZtUnknown> m_limbs;
    SZtRobotCLimbsCallbacks m_callbacks;
    void* m_context;
};

// A firmware update's progress for the host's C functions.
// Thread: the updating thread only.
class CZtCUpdateProgress final : public IZtRobotMovementUpdateStoppable
{
  public:
    // The callback struct is copied, so the host's struct need not outlive the call that built
    // this object.
    CZtCUpdateProgress(const SZtRobotCUpdateCallbacks& callbacks, void* context)
        : m_callbacks(callbacks), m_context(context)
    {}

    void OnUpdateBegin() override
    {
        if (m_callbacks.begin != nullptr)
            m_callbacks.begin(m_context);
    }
    // A null text becomes "", so the host's function always receives a string.
    void OnUpdateProgress(float progress, const char* text) override
    {
        if (m_callbacks.progress != nullptr)
            m_callbacks.progress(m_context, progress, text != nullptr ? text : "");
    }
    void OnUpdateEnd(const int& result) override
    {
        if (m_callbacks.end != nullptr)
            m_callbacks.end(m_context, result);
    }
    // The update polls this. With no stopRequested function it never asks to stop; otherwise any
    // nonzero answer stops it.
    bool StopRequested() override
    {
        return m_callbacks.stopRequested != nullptr && m_callbacks.stopRequested(m_context) != 0;
    }

  private:
    // Held by value as it was when the update began; later changes to the host's struct have no
    // effect on this update.
    SZtRobotCUpdateCallbacks m_callbacks;
    void* m_context;
};

// Copies at most size - 1 characters plus a terminator. Example: "abcdef" into size 4 gives "abc"
// and OUT_OF_RANGE; into size 7 it gives the whole text and OK.
int32_t CopyText(const char* source, char* text, uint32_t size)
{
    // A size of 0 leaves no room for the terminator, so it is refused like a null buffer.
    if (text == nullptr || size == 0)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    const size_t length = std::strlen(source);
    // length < size means the text and its terminator both fit; otherwise the text is cut to size
    // - 1.
    const size_t copied = length < size ? length : size - 1;
    std::memcpy(text, source, copied);
    text[copied] = '\0';
    // The buffer always holds a terminated text, even when OUT_OF_RANGE reports that it was cut.
    return copied == length ? ZT_MOVEMENT_OK : ZT_MOVEMENT_ERR_OUT_OF_RANGE;
}

// Opens a handle on a device the factory or a device handed out (with its reference),
// dropping that reference once the table holds its own.
template <class T, class Handle> int32_t OpenHandle(EKind kind, T* object, Handle* out)
{
    // Adopt takes over the reference the factory handed out without adding one. It is dropped when
    // held leaves scope, so on success only the table's reference remains, and if Open fails the
    // object is released.
    const CZtRobotRef<T> held = CZtRobotRef<T>::Adopt(object);
    void* handle = ZtRobotCHandles::Open(kind, held.Get());
    // Open returns null only when the handle numbers have run out.
    if (handle == nullptr)
        return ZT_MOVEMENT_ERR_UNKNOWN;
    *out = static_cast<Handle>(handle);
    return ZT_MOVEMENT_OK;
}

// Calls fn with the interface behind a handle of the kind, or refuses the handle. Every
// device's call may talk to the controller: refused inside a callback on a library thread.
template <class T, class Fn> int32_t WithObject(void* handle, EKind kind, Fn fn)
{
    // Every kind except the factory is refused inside a library callback, and this happens before
    // the handle is even looked up.
    if (kind != EKind::Factory && InLibraryCallback())
        return ZT_MOVEMENT_ERR_NOT_SUPPORTED;
    // Find returns its own reference, so a concurrent ZtRobotCClose drops only the table's
    // reference and the device stays alive until fn returns.
    const CZtRobotRef<IZtUnknown> object = ZtRobotCHandles::Find(handle, kind);
    // An unknown, closed or wrong-kind handle (a hand handle passed as limbs, for example) all
    // give NULL_ARGUMENT.
    if (!object)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return fn(ZtRobotCHandles::As<T>(object));
}

// Each With wrapper pairs a handle kind with the interface that As casts to. The cast is
// unchecked, so a kind and its type must always agree.
template <class Fn> int32_t WithHand(ZtRobotCHand hand, Fn fn)
{
    return WithObject<IZtRobotMovementHandDevice>(hand, EKind::Hand, fn);
}

template <class Fn> int32_t WithLimbs(ZtRobotCLimbs limbs, Fn fn)
{
    return WithObject<IZtRobotMovementLimbs>(limbs, EKind::Limbs, fn);
}

template <class Fn> int32_t WithControl(ZtRobotCControl control, Fn fn)
{
    return WithObject<IZtRobotMovementControlDevice>(control, EKind::Control, fn);
}

template <class Fn> int32_t WithFactory(ZtRobotCFactory factory, Fn fn)
{
    return WithObject<IZtRobotMovementFactory>(factory, EKind::Factory, fn);
}

template <class Fn> int32_t WithUpdate(ZtRobotCUpdate update, Fn fn)
{
    return WithObject<IZtRobotMovementUpdate>(update, EKind::Update, fn);
}

// A read that answers through an int* result: its value goes to out only when it worked.
template <class T, class V> int32_t ReadInto(int result, V value, T* out)
{
    // On failure out is left untouched, so the host's variable keeps whatever it held before.
    if (result != ZT_MOVEMENT_OK)
        return result;
    *out = static_cast<T>(value);
    return ZT_MOVEMENT_OK;
}

// One joint of a limb, with a reference for the caller.
template <class Fn> int32_t WithJoint(ZtRobotCLimbs limbs, uint8_t motorId, Fn fn)
{
    // Joint calls go through WithLimbs, so they are refused inside library callbacks as well.
    return WithLimbs(limbs, [&](IZtRobotMovementLimbs* object) {
        // Put lets GetJoint store its reference in joint, and that reference is released when
        // joint leaves scope after fn returns.
        CZtRobotRef<IZtRobotMovementJoint> joint;
        const int result = object->GetJoint(motorId, joint.Put());
        // The device's no-joint answer and a success that left no joint both become OUT_OF_RANGE,
        // so an unknown motor id always shows as one code. Other failures pass through unchanged.
        if (result == kNoJoint || (result == ZT_MOVEMENT_OK && !joint))
            return int32_t(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        if (result != ZT_MOVEMENT_OK)
            return int32_t(result);
        return int32_t(fn(joint.Get()));
    });
}

} // namespace

// ---- The library ----

int32_t ZtRobotCStart(const char* profilePath)
{
    // A second start while started does nothing and returns OK, even if the first start returned
    // FILE.
    if (g_started.load())
        return ZT_MOVEMENT_OK;
    // A null or empty path makes the export search for the profile itself.
    ZtRobotMovementInitWithProfile(profilePath);
    // Marked started even when the profile was refused, because the application exists then too
    // and ZtRobotCStop must still run Uninit.
    g_started.store(true);
    // Per the note on OnSystemState, registering may report at once on this thread. Its result is
    // not checked.
    ZtCreateRobotRegisterSysCB(&g_systemState);
    // FILE means the start recorded a refusal. Nothing is contacted then, yet the library counts
    // as started until ZtRobotCStop.
    return ZtRobotMovementGetStartError()[0] != '\0' ? int32_t(ZT_MOVEMENT_ERR_FILE)
                                                     : int32_t(ZT_MOVEMENT_OK);
}

int32_t ZtRobotCGetStartError(char* text, uint32_t size)
{
    // Before a start and after a stop the text is empty.
    return CopyText(g_started ? ZtRobotMovementGetStartError() : "", text, size);
}

int32_t ZtRobotCStop(void)
{
    // Runs first, and runs even when not started: listeners unregister and device references drop
    // while the application still exists, and a stop always empties the table.
    ZtRobotCHandles::CloseAll();
    if (g_started.load()) {
        // The system callback is set to null before the application is deleted.
        ZtCreateRobotRegisterSysCB(nullptr);
        ZtRobotMovementUninit();
        g_started.store(false);
    }
    // Runs unconditionally, clearing the ready flag and the host function, so the next start waits
    // for a fresh READY.
    g_systemState.Reset();
    return ZT_MOVEMENT_OK;
}

// Waits in two stages against one deadline: READY (a connection was accepted), then a first whole
// frame from the controller.
int32_t ZtRobotCWaitReady(uint32_t timeoutMs)
{
    if (!g_started)
        return ZT_MOVEMENT_ERR_INIT;
    // When the profile was refused nothing is contacted, so there is nothing to wait for.
    if (ZtRobotMovementGetStartError()[0] != '\0')
        return ZT_MOVEMENT_ERR_FILE;
    // With timeoutMs 1000 and READY after 300 ms, the answer has the remaining 700 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // WaitReady is given the whole timeoutMs. It starts slightly after end was taken, so on
    // failure it never returns before the deadline.
    if (!g_systemState.WaitReady(timeoutMs))
        return WhyNoController();
    // Ready means something accepted the connection; a controller has answered once a whole
    // frame of its own arrived (the library asks for its information at once). That has no
    // event: the statistics are read again every slice.
    while (!ControllerAnswered()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return WhyNoController();
        // Sleeps the shorter of the time left and one slice: with 4 ms left it sleeps 4 ms, not
        // 10, so the wait overruns end by little.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kAnswerSlice));
    }
    return ZT_MOVEMENT_OK;
}

// Refused before a start. When READY has already arrived, SetCallback calls the host at once on
// this thread.
int32_t ZtRobotCSetSystemCallback(ZtRobotCSystemStateFn callback, void* context)
{
    if (!g_started)
        return ZT_MOVEMENT_ERR_INIT;
    g_systemState.SetCallback(callback, context);
    return ZT_MOVEMENT_OK;
}

// Needs no start; the version text is fixed in the library.
int32_t ZtRobotCGetVersion(char* text, uint32_t size)
{
    return CopyText(ZtRobotMovementGetVersion(), text, size);
}

int32_t ZtRobotCGetProfilePath(char* text, uint32_t size)
{
    // ZtRobotMovementGetProfilePath itself gives "" when no profile file was found.
    return CopyText(g_started ? ZtRobotMovementGetProfilePath() : "", text, size);
}

// An unknown code gives empty text and OUT_OF_RANGE. A known message that does not fit also gives
// OUT_OF_RANGE (from CopyText), and a bad buffer gives NULL_ARGUMENT. No start is needed.
int32_t ZtRobotCGetErrorText(int32_t code, char* text, uint32_t size)
{
    const char* message = ZtRobotErrorCodes::Message(code);
    const int32_t copied = CopyText(message != nullptr ? message : "", text, size);
    if (copied != ZT_MOVEMENT_OK)
        return copied;
    return message != nullptr ? ZT_MOVEMENT_OK : ZT_MOVEMENT_ERR_OUT_OF_RANGE;
}

int32_t ZtRobotCEnableDebugMode(int32_t enable)
{
    ZtRobotMovementEnableDebugMode(enable != 0);
    return ZT_MOVEMENT_OK;
}

int32_t ZtRobotCGetLinkStats(SZtRobotMovementLinkStats* stats)
{
    if (!g_started)
        return ZT_MOVEMENT_ERR_INIT;
    // The export's false covers a null struct, a Size below the header, or a missing application,
    // and all three are reported as NULL_ARGUMENT.
    return ZtRobotMovementGetLinkStats(stats) ? ZT_MOVEMENT_OK : ZT_MOVEMENT_ERR_NULL_ARGUMENT;
}

int32_t ZtRobotCClose(void* handle)
{
    // Closes a handle of any kind. Closing a limbs handle leaves its listeners open, since each
    // holds its own reference to the limbs.
    return ZtRobotCHandles::Close(handle) ? ZT_MOVEMENT_OK : ZT_MOVEMENT_ERR_NULL_ARGUMENT;
}

// ---- The factory ----

int32_t ZtRobotCOpenFactory(ZtRobotCFactory* factory)
{
    // The out pointer is checked before the start, so a null one gives NULL_ARGUMENT even when not
    // started.
    if (factory == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    IZtRobotMovementFactory* object = nullptr;
    // Not started, or no factory from the application: both give INIT.
    if (!g_started || !ZtCreateRobotMovementFactory(&object))
        return ZT_MOVEMENT_ERR_INIT;
    // The factory hands out a reference, and OpenHandle adopts it.
    return OpenHandle(EKind::Factory, object, factory);
}

int32_t ZtRobotCFactoryGetHand(ZtRobotCFactory factory, uint8_t handId, ZtRobotCHand* hand)
{
    if (hand == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithFactory(factory, [&](IZtRobotMovementFactory* object) {
        IZtRobotMovementHandDevice* device = nullptr;
        // A refusal for this hand id becomes OUT_OF_RANGE.
        if (!object->GetHandDevice(handId, &device))
            return int32_t(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        // Each call opens a new handle, even for the same hand, and each one needs its own
        // ZtRobotCClose.
        return OpenHandle(EKind::Hand, device, hand);
    });
}

int32_t ZtRobotCFactoryGetLimbs(ZtRobotCFactory factory, uint8_t limbsId, ZtRobotCLimbs* limbs)
{
    if (limbs == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithFactory(factory, [&](IZtRobotMovementFactory* object) {
        IZtRobotMovementLimbs* device = nullptr;
        if (!object->GetLimbs(limbsId, &device))
            return int32_t(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        return OpenHandle(EKind::Limbs, device, limbs);
    });
}

int32_t ZtRobotCFactoryGetControl(ZtRobotCFactory factory, ZtRobotCControl* control)
{
    if (control == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithFactory(factory, [&](IZtRobotMovementFactory* object) {
        IZtRobotMovementControlDevice* device = nullptr;
        // A missing control device gives NOT_SUPPORTED rather than OUT_OF_RANGE, since no id was
        // passed that could be wrong.
        if (!object->GetControlDevice(&device))
            return int32_t(ZT_MOVEMENT_ERR_NOT_SUPPORTED);
        return OpenHandle(EKind::Control, device, control);
    });
}

int32_t ZtRobotCFactoryGetUpdate(ZtRobotCFactory factory, ZtRobotCUpdate* update)
{
    if (update == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithFactory(factory, [&](IZtRobotMovementFactory* object) {
        IZtRobotMovementUpdate* device = nullptr;
        if (!object->GetUpdate(&device))
            return int32_t(ZT_MOVEMENT_ERR_NOT_SUPPORTED);
        return OpenHandle(EKind::Update, device, update);
    });
}

// ---- Hands ----

int32_t ZtRobotCHandEnable(ZtRobotCHand hand, int32_t enable)
{
    return WithHand(hand,
                    [&](IZtRobotMovementHandDevice* object) { return int32_t(object->Enable(enable != 0)); });
}

int32_t ZtRobotCHandIsEnabled(ZtRobotCHand hand, int32_t* enabled)
{
    if (enabled == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // IsEnabled reports failure through result, and ReadInto then leaves *enabled unchanged.
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        int result = ZT_MOVEMENT_OK;
        const bool on = object->IsEnabled(&result);
        return ReadInto(result, on ? 1 : 0, enabled);
    });
}

int32_t ZtRobotCHandSetPositions(ZtRobotCHand hand, const uint16_t* values, int32_t wait)
{
    if (values == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        return int32_t(object->SetFingerPosition(values, wait != 0));
    });
}

int32_t ZtRobotCHandGetPositions(ZtRobotCHand hand, uint16_t* values)
{
    if (values == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(
        hand, [&](IZtRobotMovementHandDevice* object) { return int32_t(object->GetFingerPosition(values)); });
}

int32_t ZtRobotCHandSendPreset(ZtRobotCHand hand, const SZtRobotCHandPose* poses, uint32_t count)
{
    // A null array is accepted only with count 0, which sends an empty preset list.
    if (poses == nullptr && count > 0)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        std::list<SZtRobotHandPose> list;
        for (uint32_t i = 0; i < count; ++i) {
            SZtRobotHandPose pose;
            // Copied byte for byte, relying on the pose layout static_assert.
            std::memcpy(&pose, &poses[i], sizeof(pose));
            list.push_back(pose);
        }
        return int32_t(object->SendPresetData(list));
    });
}

int32_t ZtRobotCHandGetPreset(ZtRobotCHand hand, SZtRobotCHandPose* poses, uint32_t capacity, uint32_t* count)
{
    // count is required. poses may be null only with capacity 0, which asks just for the number of
    // poses.
    if (count == nullptr || (poses == nullptr && capacity > 0))
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        std::list<SZtRobotHandPose> list;
        const int result = object->GetPresetData(list);
        if (result != ZT_MOVEMENT_OK)
            return int32_t(result);
        uint32_t copied = 0;
        for (const SZtRobotHandPose& pose : list) {
            // Stops at capacity, so the host's array is never written past its end.
            if (copied == capacity)
                break;
            std::memcpy(&poses[copied++], &pose, sizeof(pose));
        }
        *count = uint32_t(list.size());
        // count always receives the full number of poses. With 5 poses and capacity 3, three are
        // copied, count is 5 and the result is OUT_OF_RANGE.
        return list.size() > capacity ? int32_t(ZT_MOVEMENT_ERR_OUT_OF_RANGE) : int32_t(ZT_MOVEMENT_OK);
    });
}

int32_t ZtRobotCHandClearPreset(ZtRobotCHand hand)
{
    return WithHand(hand,
                    [&](IZtRobotMovementHandDevice* object) { return int32_t(object->ClearPresetData()); });
}

int32_t ZtRobotCHandGetName(ZtRobotCHand hand, char* text, uint32_t size)
{
    if (text == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        // Zeroed, so the name is empty when GetName writes nothing.
        char name[256] = {};
        const int result = object->GetName(name);
        if (result != ZT_MOVEMENT_OK)
            return int32_t(result);
        // Forced termination keeps CopyText's strlen inside the buffer whatever GetName wrote.
        name[sizeof(name) - 1] = '\0';
        return CopyText(name, text, size);
    });
}

int32_t ZtRobotCHandGetState(ZtRobotCHand hand, uint32_t* state)
{
    if (state == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        int result = ZT_MOVEMENT_OK;
        const uint32 word = object->GetState(&result);
        return ReadInto(result, word, state);
    });
}

int32_t ZtRobotCHandPlayPreset(ZtRobotCHand hand)
{
    // Does the same as ZtRobotCHandCommand with 2004.
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) { return int32_t(object->Command2004()); });
}

int32_t ZtRobotCHandSetSwitch2005(ZtRobotCHand hand, int32_t on)
{
    return WithHand(
        hand, [&](IZtRobotMovementHandDevice* object) { return int32_t(object->SetSwitch2005(on != 0)); });
}

int32_t ZtRobotCHandGetSwitch2005(ZtRobotCHand hand, int32_t* on)
{
    if (on == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        int result = ZT_MOVEMENT_OK;
        const bool read = object->GetSwitch2005(&result);
        return ReadInto(result, read ? 1 : 0, on);
    });
}

int32_t ZtRobotCHandSetValues2003(ZtRobotCHand hand, const uint16_t* values)
{
    if (values == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        return int32_t(object->SetFingerValues2003(values));
    });
}

int32_t ZtRobotCHandGetValues2003(ZtRobotCHand hand, uint16_t* values)
{
    if (values == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        return int32_t(object->GetFingerValues2003(values));
    });
}

int32_t ZtRobotCHandCommand(ZtRobotCHand hand, uint32_t command)
{
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        // Only 9, 19 and 2004 are accepted. Any other number gives OUT_OF_RANGE before anything is
        // sent.
        switch (command) {
        case 9:
            return int32_t(object->Command9());
        case 19:
            return int32_t(object->Command19());
        case 2004:
            return int32_t(object->Command2004());
        default:
            return int32_t(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        }
    });
}

int32_t ZtRobotCHandSetFloat21(ZtRobotCHand hand, float value)
{
    return WithHand(hand,
                    [&](IZtRobotMovementHandDevice* object) { return int32_t(object->SetFloat21(value)); });
}

int32_t ZtRobotCHandGetFloat21(ZtRobotCHand hand, float* value)
{
    if (value == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        int result = ZT_MOVEMENT_OK;
        const float read = object->GetFloat21(&result);
        return ReadInto(result, read, value);
    });
}

int32_t ZtRobotCHandSetSwitch20(ZtRobotCHand hand, int32_t on)
{
    return WithHand(
        hand, [&](IZtRobotMovementHandDevice* object) { return int32_t(object->SetSwitch20(on != 0)); });
}

// Sends the target, then reads the hand until every joint is within tolerance, the time runs out,
// a ZtRobotCHandStop arrives, or a read fails.
int32_t ZtRobotCHandMoveAndWait(ZtRobotCHand hand, const uint16_t* values, uint16_t tolerance,
                                uint32_t timeoutMs)
{
    if (values == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        // The group id selects the stop counter that this wait watches.
        const int handId = object->GetGroupId();
        // The mark is taken before sending, so a stop that comes while SetFingerPosition is still
        // running also ends the wait.
        const uint64_t mark = g_handStops.Mark(handId);
        const int sent = object->SetFingerPosition(values, true);
        if (sent != ZT_MOVEMENT_OK)
            return int32_t(sent);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Sized by ZT_C_HAND_JOINT_COUNT, which the static_assert ties to the SDK's joint count.
        uint16_t here[ZT_C_HAND_JOINT_COUNT] = {};
        for (;;) {
            // A stop of this hand since the mark ends the wait with UNKNOWN.
            if (g_handStops.Mark(handId) != mark)
                return int32_t(ZT_MOVEMENT_ERR_UNKNOWN);
            const int read = object->GetFingerPosition(here);
            if (read != ZT_MOVEMENT_OK)
                return int32_t(read);
            bool there = true;
            // Differences are taken in int, so they cannot wrap. With tolerance 5 and target 1000,
            // a reading of 996 (difference 4) counts as there, and 1006 (difference 6) does not.
            for (int i = 0; i < ZT_C_HAND_JOINT_COUNT; ++i)
                there = there && std::abs(int(here[i]) - int(values[i])) <= int(tolerance);
            if (there)
                return int32_t(ZT_MOVEMENT_OK);
            const auto now = std::chrono::steady_clock::now();
            // The deadline is checked only after a reading, so even timeoutMs 0 compares the
            // position once.
            if (now >= end)
                return int32_t(ZT_MOVEMENT_ERR_APPLICATION_TIMEOUT);
            // Sleeps at most 20 ms or until the deadline, but wakes at once on a stop; the next
            // pass then returns UNKNOWN.
            g_handStops.WaitForStop(handId, mark,
                                    std::min<std::chrono::steady_clock::duration>(end - now, kArrivalPoll));
        }
    });
}

int32_t ZtRobotCHandStop(ZtRobotCHand hand)
{
    return WithHand(hand, [&](IZtRobotMovementHandDevice* object) {
        // The stop is counted before the hand is read, so waiting ZtRobotCHandMoveAndWait calls
        // end even if the read below fails.
        g_handStops.Stop(object->GetGroupId());
        // Holds the hand where it is now: its own position becomes its target.
        uint16_t here[ZT_C_HAND_JOINT_COUNT] = {};
        const int read = object->GetFingerPosition(here);
        if (read != ZT_MOVEMENT_OK)
            return int32_t(read);
        // The position just read becomes the target, which holds the hand where it is.
        const int held = object->SetFingerPosition(here, true);
        // A disabled-motor refusal counts as a successful stop; other results pass through.
        return held == ZT_MOVEMENT_ERR_MOTOR_DISABLED ? int32_t(ZT_MOVEMENT_OK) : int32_t(held);
    });
}

// ---- The controller ----

int32_t ZtRobotCControlGetProtocolLevel(ZtRobotCControl control, uint32_t* level)
{
    if (level == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // GetProtocolVersion gives no result code, so a valid handle always returns OK.
    return WithControl(control, [&](IZtRobotMovementControlDevice* object) {
        *level = object->GetProtocolVersion();
        return int32_t(ZT_MOVEMENT_OK);
    });
}

int32_t ZtRobotCControlGetVersion(ZtRobotCControl control, char* text, uint32_t size)
{
    if (text == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithControl(control, [&](IZtRobotMovementControlDevice* object) {
        char version[64] = {};
        // The zeroed buffer gives empty text when GetVersion writes nothing, and the next line
        // keeps it terminated.
        object->GetVersion(version);
        version[sizeof(version) - 1] = '\0';
        return CopyText(version, text, size);
    });
}

int32_t ZtRobotCControlGetState(ZtRobotCControl control, uint32_t* state)
{
    if (state == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithControl(control, [&](IZtRobotMovementControlDevice* object) {
        int result = ZT_MOVEMENT_OK;
        const uint32 word = object->GetState(&result);
        return ReadInto(result, word, state);
    });
}

int32_t ZtRobotCControlSetValue(ZtRobotCControl control, uint32_t value)
{
    return WithControl(control, [&](IZtRobotMovementControlDevice* object) {
        return int32_t(object->SetControlValue(value));
    });
}

int32_t ZtRobotCControlGetValue(ZtRobotCControl control, uint32_t* value)
{
    if (value == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithControl(control, [&](IZtRobotMovementControlDevice* object) {
        int result = ZT_MOVEMENT_OK;
        const uint32 read = object->GetControlValue(&result);
        return ReadInto(result, read, value);
    });
}

int32_t ZtRobotCControlSendSystemCommand(ZtRobotCControl control, uint32_t command)
{
    return WithControl(control, [&](IZtRobotMovementControlDevice* object) {
        return int32_t(object->SendSystemCommand(command));
    });
}

// ---- Limbs ----

int32_t ZtRobotCLimbsGetJointCount(ZtRobotCLimbs limbs, uint32_t* count)
{
    if (count == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithLimbs(limbs, [&](IZtRobotMovementLimbs* object) {
        *count = uint32_t(object->GetJointCount());
        return int32_t(ZT_MOVEMENT_OK);
    });
}

int32_t ZtRobotCLimbsEnableAll(ZtRobotCLimbs limbs, int32_t enable)
{
    return WithLimbs(limbs,
                     [&](IZtRobotMovementLimbs* object) { return int32_t(object->EnableAll(enable != 0)); });
}

int32_t ZtRobotCLimbsIsAllEnabled(ZtRobotCLimbs limbs, int32_t* enabled)
{
    if (enabled == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithLimbs(limbs, [&](IZtRobotMovementLimbs* object) {
        int result = ZT_MOVEMENT_OK;
        const bool on = object->IsAllEnabled(&result);
        return ReadInto(result, on ? 1 : 0, enabled);
    });
}

int32_t ZtRobotCLimbsSetJointPosition(ZtRobotCLimbs limbs, uint8_t motorId, double position)
{
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        // The limits the controller gave (read once, then cached); none to check when unread.
        const SZtRobotJointInfo info = joint->GetJointInfo();
        // position == position is false only for NaN, which is always refused. With limits -90 and
        // 90, 100 is refused and 45 is sent. When limit[0] is not below limit[1], for example both
        // 0, only NaN is refused.
        if (!(position == position) ||
            (info.limit[0] < info.limit[1] && !(position >= info.limit[0] && position <= info.limit[1])))
            return int(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        return joint->SetPosition(position);
    });
}

int32_t ZtRobotCLimbsGetJointLimits(ZtRobotCLimbs limbs, uint8_t motorId, double* lowest, double* highest)
{
    if (lowest == nullptr || highest == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        // The limits are returned as the joint holds them. A pair whose lower value is not below
        // its upper is what ZtRobotCLimbsSetJointPosition treats as no limits.
        const SZtRobotJointInfo info = joint->GetJointInfo();
        *lowest = info.limit[0];
        *highest = info.limit[1];
        return int(ZT_MOVEMENT_OK);
    });
}

int32_t ZtRobotCLimbsGetJointPosition(ZtRobotCLimbs limbs, uint8_t motorId, double* position)
{
    if (position == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        int result = ZT_MOVEMENT_OK;
        const double read = joint->GetPosition(&result);
        return ReadInto(result, read, position);
    });
}

int32_t ZtRobotCJointSetValue(ZtRobotCLimbs limbs, uint8_t motorId, uint32_t which, double value)
{
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        // Settable values are 3, 4, 10, 11 and 21. For 21 the value is narrowed to float.
        switch (which) {
        case 3:
            return joint->SetValue3(value);
        case 4:
            return joint->SetValue4(value);
        case 10:
            return joint->SetValue10(value);
        case 11:
            return joint->SetValue11(value);
        case 21:
            return joint->SetFloat21(float(value));
        default:
            return int(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        }
    });
}

int32_t ZtRobotCJointGetValue(ZtRobotCLimbs limbs, uint8_t motorId, uint32_t which, double* value)
{
    if (value == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        int result = ZT_MOVEMENT_OK;
        double read = 0;
        // Readable values are 4, 10, 11 and 21. 3 can only be set, so reading it gives
        // OUT_OF_RANGE.
        switch (which) {
        case 4:
            read = joint->GetValue4(&result);
            break;
        case 10:
            read = joint->GetValue10(&result);
            break;
        case 11:
            read = joint->GetValue11(&result);
            break;
        case 21:
            read = double(joint->GetFloat21(&result));
            break;
        default:
            return int(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        }
        return int(ReadInto(result, read, value));
    });
}

int32_t ZtRobotCJointCommand(ZtRobotCLimbs limbs, uint8_t motorId, uint32_t command)
{
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        // Joint commands 6, 9 and 19 are accepted; any other gives OUT_OF_RANGE without sending.
        switch (command) {
        case 6:
            return joint->Command6();
        case 9:
            return joint->Command9();
        case 19:
            return joint->Command19();
        default:
            return int(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        }
    });
}

int32_t ZtRobotCJointSetSwitch(ZtRobotCLimbs limbs, uint8_t motorId, uint32_t which, int32_t on)
{
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        // Switches 20 and 22 can be set; only 22 has a reader, ZtRobotCJointGetSwitch22.
        switch (which) {
        case 20:
            return joint->SetSwitch20(on != 0);
        case 22:
            return joint->SetSwitch22(on != 0);
        default:
            return int(ZT_MOVEMENT_ERR_OUT_OF_RANGE);
        }
    });
}

int32_t ZtRobotCJointGetSwitch22(ZtRobotCLimbs limbs, uint8_t motorId, int32_t* on)
{
    if (on == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        int result = ZT_MOVEMENT_OK;
        const bool read = joint->GetSwitch22(&result);
        return int(ReadInto(result, read ? 1 : 0, on));
    });
}

int32_t ZtRobotCJointEnable(ZtRobotCLimbs limbs, uint8_t motorId, int32_t enable)
{
    return WithJoint(limbs, motorId,
                     [&](IZtRobotMovementJoint* joint) { return joint->Enable(enable != 0); });
}

int32_t ZtRobotCJointGetState(ZtRobotCLimbs limbs, uint8_t motorId, uint32_t* state)
{
    if (state == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithJoint(limbs, motorId, [&](IZtRobotMovementJoint* joint) {
        int result = ZT_MOVEMENT_OK;
        const uint32 word = joint->GetState(&result);
        return int(ReadInto(result, word, state));
    });
}

int32_t ZtRobotCLimbsSetPvtMode(ZtRobotCLimbs limbs, uint8_t mode)
{
    return WithLimbs(limbs, [&](IZtRobotMovementLimbs* object) { return int32_t(object->SetPvtMode(mode)); });
}

int32_t ZtRobotCLimbsSetPvtFlag(ZtRobotCLimbs limbs, uint8_t flag)
{
    return WithLimbs(limbs, [&](IZtRobotMovementLimbs* object) {
        // SetPvtFlag gives no result, so a valid handle always returns OK.
        object->SetPvtFlag(flag);
        return int32_t(ZT_MOVEMENT_OK);
    });
}

int32_t ZtRobotCLimbsSendPvtPoints(ZtRobotCLimbs limbs, uint64_t value, const uint8_t* points, uint32_t count)
{
    // A null array is accepted only with count 0.
    if (points == nullptr && count > 0)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithLimbs(limbs, [&](IZtRobotMovementLimbs* object) {
        return int32_t(object->SendPvtPoints(value, points, count));
    });
}

int32_t ZtRobotCLimbsEndPvt(ZtRobotCLimbs limbs)
{
    return WithLimbs(limbs, [&](IZtRobotMovementLimbs* object) { return int32_t(object->EndPvt()); });
}

int32_t ZtRobotCLimbsAddListener(ZtRobotCLimbs limbs, const SZtRobotCLimbsCallbacks* callbacks, void* context,
                                 ZtRobotCLimbsListener* listener)
{
    if (callbacks == nullptr || listener == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // Looked up directly rather than through WithLimbs, so adding a listener is not refused inside
    // a library callback.
    CZtRobotRef<IZtUnknown> object = ZtRobotCHandles::Find(limbs, EKind::Limbs);
    if (!object)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // The listener takes the limbs reference and registers in its constructor. If OpenOwned
    // returns null, the unique_ptr destroys the listener, which unregisters it again.
    void* handle = ZtRobotCHandles::OpenOwned(std::unique_ptr<ZtRobotCHandles::IOwned>(
        new CZtCLimbsListener(std::move(object), *callbacks, context)));
    if (handle == nullptr)
        return ZT_MOVEMENT_ERR_UNKNOWN;
    *listener = static_cast<ZtRobotCLimbsListener>(handle);
    return ZT_MOVEMENT_OK;
}

// ---- Firmware update ----

int32_t ZtRobotCUpdateBegin(ZtRobotCUpdate update, void* device)
{
    // Overwritten by FindEither whenever the handle is found.
    EKind kind = EKind::Hand;
    // The unit may be a hand or a control handle. unit keeps its reference until this function
    // returns, so the device lives through BeginUpdate.
    const CZtRobotRef<IZtUnknown> unit =
        ZtRobotCHandles::FindEither(device, EKind::Hand, EKind::Control, &kind);
    if (!unit)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    // The explicit cast on the hand branch gives both branches a common type, so the control
    // device converts to the same interface.
    IZtRobotMovementDevice* asDevice =
        kind == EKind::Hand
            ? static_cast<IZtRobotMovementDevice*>(ZtRobotCHandles::As<IZtRobotMovementHandDevice>(unit))
            : ZtRobotCHandles::As<IZtRobotMovementControlDevice>(unit);
    // The update handle is checked only after the device handle, so a bad device handle gives
    // NULL_ARGUMENT even inside a callback.
    return WithUpdate(update,
                      [&](IZtRobotMovementUpdate* object) { return int32_t(object->BeginUpdate(asDevice)); });
}

int32_t ZtRobotCUpdateEnd(ZtRobotCUpdate update)
{
    return WithUpdate(update, [&](IZtRobotMovementUpdate* object) { return int32_t(object->EndUpdate()); });
}

int32_t ZtRobotCUpdateFirmware(ZtRobotCUpdate update, uint32_t mode, const char* path,
                               const SZtRobotCUpdateCallbacks* callbacks, void* context)
{
    // The path is required; callbacks are optional.
    if (path == nullptr)
        return ZT_MOVEMENT_ERR_NULL_ARGUMENT;
    return WithUpdate(update, [&](IZtRobotMovementUpdate* object) {
        // With no callbacks, the update runs without a progress object.
        if (callbacks == nullptr)
            return int32_t(object->UpdateFirmware(mode, path, nullptr));
        // The progress object lives on this stack, so it exists only for this one UpdateFirmware
        // call.
        CZtCUpdateProgress progress(*callbacks, context);
        return int32_t(object->UpdateFirmware(mode, path, &progress));
    });
}
