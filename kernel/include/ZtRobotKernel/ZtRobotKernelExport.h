#pragma once

/// @file
/// Marks the kernel's exported API. Everything else in the library is hidden.
#if defined(_WIN32)
#if defined(ZTROBOT_KERNEL_BUILDING)
#define ZTROBOT_KERNEL_API __declspec(dllexport)
#else
#define ZTROBOT_KERNEL_API __declspec(dllimport)
#endif
#else
/// Exports a function or class from the kernel library (imports it in a host).
#define ZTROBOT_KERNEL_API __attribute__((visibility("default")))
#endif
