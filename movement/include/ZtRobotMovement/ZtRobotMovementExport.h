#pragma once

/** @file
 * Marks the movement library's exported API. Everything else in the library is hidden.
 * Plain C as well as C++ (the C interface includes it).
 */
#if defined(_WIN32)
#if defined(ZTROBOT_MOVEMENT_BUILDING)
#define ZTROBOT_MOVEMENT_API __declspec(dllexport)
#else
#define ZTROBOT_MOVEMENT_API __declspec(dllimport)
#endif
#else
/** Exports a function or class from the movement library (imports it in a host). */
#define ZTROBOT_MOVEMENT_API __attribute__((visibility("default")))
#endif
