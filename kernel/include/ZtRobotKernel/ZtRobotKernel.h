#pragma once

// Everything the kernel library exports. Add each new public header here.

#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotKernel/ZtRobotObject.h>
#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotThread.h>
#include <ZtRobotKernel/ZtRobotLogUtils.h>
#include <ZtRobotKernel/ZtRobotTask.h>
#include <ZtRobotKernel/ZtRobotMemDataStream.h>
#include <ZtRobotKernel/ZtRobotPool.h>
#include <ZtRobotKernel/ZtRobotDataValue.h>
#include <ZtRobotKernel/ZtRobotArchive.h>
#include <ZtRobotKernel/ZtRobotFile.h>
