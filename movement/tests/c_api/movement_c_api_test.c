/* The SDK through its C interface only, as a C host sees it: started against the controller
 * simulator (its Profile.ini beside this program, written by the runner that started the
 * simulator), a hand moved and read back, a preset sent and read back, a limb's reports,
 * the controller, the link statistics, a firmware update, and the refusals of stale,
 * closed and mistyped handles. Built by GCC on Linux and by clang-cl against the import
 * library for Windows; prints one line per failed check and exits non-zero when any failed. */

#include <ZtRobotMovement/ZtRobotMovementC.h>

#include <stddef.h>

#if defined(ZT_C_TEST_WITHOUT_CRT_HEADERS)
/* Built with clang-cl where Microsoft's C runtime headers are not at hand: the few runtime
 * functions used come from msvcrt.dll. */
typedef struct ZtCrtFile FILE;
int printf(const char* format, ...);
FILE* fopen(const char* path, const char* mode);
size_t fwrite(const void* data, size_t size, size_t count, FILE* file);
int fclose(FILE* file);
#else
#include <stdio.h>
#endif

static int g_failures = 0;

static void CheckEqual(long long expected, long long actual, const char* what, int line)
{
    if (expected != actual) {
        printf("line %d: %s is %lld, expected %lld\n", line, what, actual, expected);
        ++g_failures;
    }
}

static void CheckTrue(int condition, const char* what, int line)
{
    if (!condition) {
        printf("line %d: %s is false\n", line, what);
        ++g_failures;
    }
}

#define CHECK_EQ(expected, actual) CheckEqual((long long)(expected), (long long)(actual), #actual, __LINE__)
#define CHECK(condition) CheckTrue((condition) != 0, #condition, __LINE__)

static int SameText(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

/* ---- System states: called on the supervisor thread under the library's lock, read by
 * the main thread after ZtRobotCWaitReady, which takes that lock. ---- */
typedef struct SStates
{
    int readySeen;
    int calls;
} SStates;

static void ZTROBOT_C_CALL OnSystemState(void* context, int32_t state)
{
    SStates* states = (SStates*)context;
    ++states->calls;
    if (state == 2)
        states->readySeen = 1;
}

/* ---- A limb's reports: written on the receive thread, read once the listener is closed
 * (closing waits for a running report). ---- */
typedef struct SReports
{
    uint8_t groupId;
    uint32_t firstChanges; /* the changes count of the first call: the call at registration */
    uint32_t changeCalls;
    uint32_t stateCalls;
    uint32_t stateJoints;
    ZtRobotCLimbs limbs;      /* the limb reported on, for the call from the callback */
    int32_t callFromCallback; /* what that call returned */
} SReports;

static void ZTROBOT_C_CALL OnJointChanges(void* context, uint8_t groupId, const SZtRobotCJointChange* changes,
                                          uint32_t count)
{
    SReports* reports = (SReports*)context;
    double position = 0.0;
    (void)changes;
    if (reports->changeCalls++ == 0) {
        reports->firstChanges = count;
        /* A call that talks to the controller from the library's thread is refused at once
         * (it would hold the thread its own answer arrives on). */
        reports->callFromCallback = ZtRobotCLimbsGetJointPosition(reports->limbs, 1, &position);
    }
    reports->groupId = groupId;
}

static void ZTROBOT_C_CALL OnJointStates(void* context, uint8_t groupId, const uint32_t* states,
                                         uint32_t count)
{
    SReports* reports = (SReports*)context;
    (void)states;
    ++reports->stateCalls;
    reports->stateJoints = count;
    reports->groupId = groupId;
}

/* ---- A firmware update's progress, on the updating thread (this one). ---- */
typedef struct SUpdate
{
    int begins;
    int steps;
    float lastProgress;
    int ends;
    int32_t endResult;
} SUpdate;

static void ZTROBOT_C_CALL OnUpdateBegin(void* context)
{
    ++((SUpdate*)context)->begins;
}

static void ZTROBOT_C_CALL OnUpdateProgress(void* context, float progress, const char* text)
{
    SUpdate* update = (SUpdate*)context;
    (void)text;
    ++update->steps;
    update->lastProgress = progress;
}

static void ZTROBOT_C_CALL OnUpdateEnd(void* context, int32_t result)
{
    SUpdate* update = (SUpdate*)context;
    ++update->ends;
    update->endResult = result;
}

static int ContainsText(const char* text, const char* part)
{
    for (; *text != '\0'; ++text) {
        const char* a = text;
        const char* b = part;
        while (*a != '\0' && *a == *b) {
            ++a;
            ++b;
        }
        if (*b == '\0')
            return 1;
    }
    return 0;
}

/* A profile the library refuses (its port is no port): the start says so at once, names
 * the file, and contacts nothing. */
static void TestRefusedProfile(void)
{
    static const char kPath[] = "c_api_refused_profile.ini";
    static const char kProfile[] = "[NetWork]\nServer=127.0.0.1\nPort=70000\n";
    char text[ZT_C_TEXT_SIZE * 4];
    FILE* file = fopen(kPath, "wb");
    CHECK(file != NULL);
    if (file == NULL)
        return;
    fwrite(kProfile, 1, sizeof(kProfile) - 1, file);
    fclose(file);
    CHECK_EQ(ZT_MOVEMENT_ERR_FILE, ZtRobotCStart(kPath));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCGetStartError(text, sizeof(text)));
    CHECK(ContainsText(text, kPath));
    CHECK(ContainsText(text, "70000"));
    CHECK_EQ(ZT_MOVEMENT_ERR_FILE, ZtRobotCWaitReady(10));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCStop());
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCGetStartError(text, sizeof(text)));
    CHECK_EQ(0, text[0]);
}

static void TestBeforeStart(void)
{
    char text[ZT_C_TEXT_SIZE];
    char tiny[2];
    ZtRobotCFactory factory = NULL;
    SZtRobotMovementLinkStats stats;

    CHECK_EQ(ZT_MOVEMENT_ERR_INIT, ZtRobotCWaitReady(10));
    CHECK_EQ(ZT_MOVEMENT_ERR_INIT, ZtRobotCOpenFactory(&factory));
    CHECK(factory == NULL);
    stats.Size = sizeof(stats);
    CHECK_EQ(ZT_MOVEMENT_ERR_INIT, ZtRobotCGetLinkStats(&stats));

    /* Texts need no running library. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCGetVersion(text, sizeof(text)));
    CHECK(text[0] >= '0' && text[0] <= '9');
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCGetVersion(tiny, sizeof(tiny)));
    CHECK(tiny[1] == '\0' && tiny[0] == text[0]);
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCGetVersion(NULL, 10));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCGetErrorText(ZT_MOVEMENT_ERR_NULL_ARGUMENT, text, sizeof(text)));
    CHECK(SameText(
        text, "\xE5\x8F\x82\xE6\x95\xB0\xE4\xB8\xBA\xE7\xA9\xBA\xE6\x8C\x87\xE9\x92\x88")); /* 参数为空指针 */
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCGetErrorText(12345, text, sizeof(text)));
    CHECK(text[0] == '\0');
}

static void TestHand(ZtRobotCFactory factory)
{
    static const uint16_t kTarget[ZT_C_HAND_JOINT_COUNT] = {100, 200, 300, 400, 500, 600, 700};
    static const SZtRobotCHandPose kPreset[3] = {
        {{10, 20, 30, 40, 50, 60, 70}, 500},
        {{900, 800, 700, 600, 500, 400, 300}, 1000},
        {{0, 0, 0, 0, 0, 0, 1800}, 65535},
    };
    ZtRobotCHand hand = NULL;
    ZtRobotCHand noHand = NULL;
    uint16_t read[ZT_C_HAND_JOINT_COUNT] = {0};
    SZtRobotCHandPose back[8];
    uint32_t count = 0;
    int32_t enabled = 0;
    char name[ZT_C_TEXT_SIZE];
    float value21 = 0.0f;
    int i;

    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetHand(factory, ZT_C_RIGHT_HAND_ID, &hand));
    CHECK(hand != NULL);
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCFactoryGetHand(factory, 3, &noHand));
    CHECK(noHand == NULL);

    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandEnable(hand, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandIsEnabled(hand, &enabled));
    CHECK_EQ(1, enabled);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetName(hand, name, sizeof(name)));

    /* The hand moves and reads back where it went. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandSetPositions(hand, kTarget, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetPositions(hand, read));
    for (i = 0; i < ZT_C_HAND_JOINT_COUNT; ++i)
        CHECK_EQ(kTarget[i], read[i]);

    /* A preset sent, read back whole, read back into too small an array, cleared. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandSendPreset(hand, kPreset, 3));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetPreset(hand, back, 8, &count));
    CHECK_EQ(3, count);
    for (i = 0; i < 3 && i < (int)count; ++i) {
        int j;
        for (j = 0; j < ZT_C_HAND_JOINT_COUNT; ++j)
            CHECK_EQ(kPreset[i].value[j], back[i].value[j]);
        CHECK_EQ(kPreset[i].delay, back[i].delay);
    }
    back[1].delay = 7;
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCHandGetPreset(hand, back, 1, &count));
    CHECK_EQ(3, count);
    CHECK_EQ(kPreset[0].delay, back[0].delay);
    CHECK_EQ(7, back[1].delay);
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCHandGetPreset(hand, NULL, 0, &count));
    CHECK_EQ(3, count);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandClearPreset(hand));

    /* A move that waits for arrival (the simulator's hand is there at once here), and a
     * stop that holds the hand where it is. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandMoveAndWait(hand, kPreset[1].value, 5, 10000));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandStop(hand));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetPositions(hand, read));
    for (i = 0; i < ZT_C_HAND_JOINT_COUNT; ++i)
        CHECK_EQ(kPreset[1].value[i], read[i]);
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandMoveAndWait(hand, NULL, 5, 10));

    /* A stored preset is played: the hand goes to its first pose. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandSendPreset(hand, kPreset, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandPlayPreset(hand));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetPositions(hand, read));
    for (i = 0; i < ZT_C_HAND_JOINT_COUNT; ++i)
        CHECK_EQ(kPreset[0].value[i], read[i]);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandClearPreset(hand));

    /* The hand's other operations reach it. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandSetValues2003(hand, kTarget));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetValues2003(hand, read));
    for (i = 0; i < ZT_C_HAND_JOINT_COUNT; ++i)
        CHECK_EQ(kTarget[i], read[i]);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandSetSwitch2005(hand, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetSwitch2005(hand, &enabled));
    CHECK_EQ(1, enabled);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandSetFloat21(hand, 2.5f));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetFloat21(hand, &value21));
    CHECK(value21 == 2.5f);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandSetSwitch20(hand, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandCommand(hand, 9));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandCommand(hand, 19));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCHandCommand(hand, 20));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandGetFloat21(hand, NULL));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCHandGetPreset(hand, back, 8, &count));
    CHECK_EQ(0, count);

    /* Null arguments are refused before anything is sent. */
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandSetPositions(hand, NULL, 1));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandSendPreset(hand, NULL, 2));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandGetPreset(hand, back, 8, NULL));

    /* A closed handle is refused, and closes only once. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCClose(hand));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandEnable(hand, 1));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCClose(hand));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandEnable(NULL, 1));
}

static void TestControlAndStats(ZtRobotCFactory factory)
{
    ZtRobotCControl control = NULL;
    uint32_t level = 99;
    uint32_t state = 0;
    char version[ZT_C_TEXT_SIZE];
    SZtRobotMovementLinkStats stats;

    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetControl(factory, &control));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCControlGetProtocolLevel(control, &level));
    CHECK_EQ(2, level);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCControlGetVersion(control, version, sizeof(version)));
    CHECK(version[0] != '\0');
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCControlGetState(control, &state));

    stats.Size = sizeof(stats);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCGetLinkStats(&stats));
    CHECK_EQ(ZT_MOVEMENT_LINK_STATS_VERSION, stats.Version);
    CHECK_EQ(1, stats.Connected);
    CHECK(stats.RequestsSent > 0 && stats.RequestsCompleted > 0);
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCGetLinkStats(NULL));
    stats.Size = 4;
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCGetLinkStats(&stats));

    /* A handle of another kind is refused. */
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandEnable((ZtRobotCHand)control, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCClose(control));
}

/* A position outside the joint's limits (or not a number) is refused and nothing moves;
 * one inside them is set and read back. */
static void TestJointLimits(ZtRobotCLimbs arm)
{
    double lowest = 0.0, highest = 0.0, position = 0.0, before = 0.0, zero = 0.0;
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsGetJointLimits(arm, 1, &lowest, &highest));
    CHECK(lowest < highest);
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCLimbsGetJointLimits(arm, 1, NULL, &highest));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsGetJointPosition(arm, 1, &before));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCLimbsSetJointPosition(arm, 1, highest + 1.0));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCLimbsSetJointPosition(arm, 1, lowest - 1.0));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCLimbsSetJointPosition(arm, 1, 1e308));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCLimbsSetJointPosition(arm, 1, zero / zero));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsGetJointPosition(arm, 1, &position));
    CHECK(position == before);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsSetJointPosition(arm, 1, highest));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsGetJointPosition(arm, 1, &position));
    CHECK(position == highest);
}

/* A joint's motor-level values, commands and switches reach it and read back. */
static void TestJointValues(ZtRobotCLimbs arm)
{
    static const uint32_t kValues[] = {4, 10, 11, 21};
    double value = 0.0;
    int32_t on = 0;
    uint32_t state = 0;
    size_t i;
    for (i = 0; i < sizeof(kValues) / sizeof(kValues[0]); ++i) {
        CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointSetValue(arm, 2, kValues[i], 12.5 + (double)i));
        CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointGetValue(arm, 2, kValues[i], &value));
        CHECK(value == 12.5 + (double)i);
    }
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointSetValue(arm, 2, 3, 1.0));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCJointSetValue(arm, 2, 5, 1.0));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCJointGetValue(arm, 2, 3, &value));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointCommand(arm, 2, 6));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointCommand(arm, 2, 9));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointCommand(arm, 2, 19));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCJointCommand(arm, 2, 7));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointSetSwitch(arm, 2, 20, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointSetSwitch(arm, 2, 22, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointGetSwitch22(arm, 2, &on));
    CHECK_EQ(1, on);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointEnable(arm, 2, 1));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCJointGetState(arm, 2, &state));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCJointGetState(arm, 2, NULL));
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE, ZtRobotCJointEnable(arm, 99, 1));
}

static void TestLimbReports(ZtRobotCFactory factory)
{
    /* The simulator streams joint state reports; each round listens across a series of
     * requests, then closes the listener and looks. */
    enum
    {
        kRounds = 1000,
        kRequestsPerRound = 20
    };
    ZtRobotCLimbs arm = NULL;
    ZtRobotCLimbsListener listener = NULL;
    SZtRobotCLimbsCallbacks callbacks = {NULL, NULL, NULL, NULL};
    SReports reports = {0, 0, 0, 0, 0, NULL, 0};
    uint32_t joints = 0;
    uint32_t state = 0;
    double position = 0.0;
    int round;

    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetLimbs(factory, 1, &arm));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsGetJointCount(arm, &joints));
    CHECK(joints > 0);
    CHECK_EQ(ZT_MOVEMENT_ERR_OUT_OF_RANGE,
             ZtRobotCLimbsGetJointPosition(arm, (uint8_t)(joints + 1), &position));
    TestJointLimits(arm);
    TestJointValues(arm);

    callbacks.jointChanges = OnJointChanges;
    callbacks.jointStates = OnJointStates;
    reports.limbs = arm;
    for (round = 0; round < kRounds && reports.stateCalls == 0; ++round) {
        ZtRobotCControl control = NULL;
        int request;
        CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsAddListener(arm, &callbacks, &reports, &listener));
        CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetControl(factory, &control));
        for (request = 0; request < kRequestsPerRound; ++request)
            ZtRobotCControlGetState(control, &state);
        ZtRobotCClose(control);
        CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCClose(listener));
    }
    CHECK(reports.stateCalls > 0);
    CHECK_EQ(ZT_MOVEMENT_ERR_NOT_SUPPORTED, reports.callFromCallback);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCLimbsGetJointPosition(arm, 1, &position)); /* fine from here */
    CHECK_EQ(joints, reports.stateJoints);
    CHECK_EQ(joints, reports.firstChanges);
    CHECK_EQ(1, reports.groupId);
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCClose(listener));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCLimbsAddListener(arm, NULL, NULL, &listener));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCClose(arm));
}

/* Refusals first (a unit that cannot be updated, a missing file), then a small image sent to
 * the right hand, which restarts into it (the link drops for a moment). Run last. */
static void TestUpdate(ZtRobotCFactory factory)
{
    static const char kImagePath[] = "c_api_test_firmware.bin";
    ZtRobotCUpdate update = NULL;
    ZtRobotCHand hand = NULL;
    ZtRobotCLimbs arm = NULL;
    SZtRobotCUpdateCallbacks callbacks = {NULL, NULL, NULL, NULL};
    SUpdate progress = {0, 0, 0.0f, 0, 0};
    unsigned char image[70];
    FILE* file;
    size_t i;
    int32_t result;

    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetUpdate(factory, &update));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetHand(factory, ZT_C_RIGHT_HAND_ID, &hand));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetLimbs(factory, 2, &arm));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCUpdateBegin(update, arm));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCUpdateBegin(update, hand));
    callbacks.begin = OnUpdateBegin;
    callbacks.progress = OnUpdateProgress;
    callbacks.end = OnUpdateEnd;
    result = ZtRobotCUpdateFirmware(update, 1, "no-such-firmware.bin", &callbacks, &progress);
    CHECK_EQ(ZT_MOVEMENT_ERR_FILE, result);
    CHECK(progress.ends == 0 || progress.endResult == result);
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCUpdateFirmware(update, 1, NULL, NULL, NULL));

    for (i = 0; i < sizeof(image); ++i)
        image[i] = (unsigned char)(i * 7 + 3);
    file = fopen(kImagePath, "wb");
    CHECK(file != NULL);
    if (file != NULL) {
        CHECK_EQ(sizeof(image), fwrite(image, 1, sizeof(image), file));
        fclose(file);
        progress.begins = progress.steps = progress.ends = 0;
        CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCUpdateFirmware(update, 1, kImagePath, &callbacks, &progress));
        CHECK_EQ(1, progress.begins);
        CHECK(progress.steps >= 5); /* the mode change, three blocks, the end of transfer */
        CHECK(progress.lastProgress == 1.0f);
        CHECK_EQ(1, progress.ends);
        CHECK_EQ(ZT_MOVEMENT_OK, progress.endResult);
    }
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCUpdateEnd(update));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCClose(arm));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCClose(hand));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCClose(update));
}

int main(void)
{
    SStates states = {0, 0};
    ZtRobotCFactory factory = NULL;
    ZtRobotCHand hand = NULL;
    char path[ZT_C_TEXT_SIZE * 4];

    TestBeforeStart();
    TestRefusedProfile();

    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCStart(NULL));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCSetSystemCallback(OnSystemState, &states));
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCWaitReady(10000));
    /* Unset, so nothing is told of the stop after this function's locals are gone. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCSetSystemCallback(NULL, NULL));
    CHECK_EQ(1, states.readySeen);
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCGetProfilePath(path, sizeof(path)));
    CHECK(path[0] != '\0');
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCGetStartError(path, sizeof(path)));
    CHECK_EQ(0, path[0]);

    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCOpenFactory(&factory));
    if (factory != NULL) {
        TestHand(factory);
        TestControlAndStats(factory);
        TestLimbReports(factory);
        CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCFactoryGetHand(factory, ZT_C_LEFT_HAND_ID, &hand));
        TestUpdate(factory);
    }

    /* The stop closes every handle: the ones still open are refused afterwards. */
    CHECK_EQ(ZT_MOVEMENT_OK, ZtRobotCStop());
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCHandEnable(hand, 1));
    CHECK_EQ(ZT_MOVEMENT_ERR_NULL_ARGUMENT, ZtRobotCClose(factory));
    CHECK_EQ(ZT_MOVEMENT_ERR_INIT, ZtRobotCWaitReady(10));

    printf("C interface: %d failed checks\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
