#pragma once

/// @file
/// Everything the kernel library exports. Add each new public header here.

#include <ZtRobotKernel/ZtRobotArchive.h>
#include <ZtRobotKernel/ZtRobotDataValue.h>
#include <ZtRobotKernel/ZtRobotFile.h>
#include <ZtRobotKernel/ZtRobotGeometryUtils.h>
#include <ZtRobotKernel/ZtRobotImageUtils.h>
#include <ZtRobotKernel/ZtRobotIniFileUtils.h>
#include <ZtRobotKernel/ZtRobotKernelExport.h>
#include <ZtRobotKernel/ZtRobotLogUtils.h>
#include <ZtRobotKernel/ZtRobotMemDataStream.h>
#include <ZtRobotKernel/ZtRobotMemory.h>
#include <ZtRobotKernel/ZtRobotObject.h>
#include <ZtRobotKernel/ZtRobotPipe.h>
#include <ZtRobotKernel/ZtRobotPool.h>
#include <ZtRobotKernel/ZtRobotRectUtils.h>
#include <ZtRobotKernel/ZtRobotRegUtils.h>
#include <ZtRobotKernel/ZtRobotSQLUtils.h>
#include <ZtRobotKernel/ZtRobotShareMemory.h>
#include <ZtRobotKernel/ZtRobotStringUtils.h>
#include <ZtRobotKernel/ZtRobotSurface.h>
#include <ZtRobotKernel/ZtRobotTask.h>
#include <ZtRobotKernel/ZtRobotTextCodec.h>
#include <ZtRobotKernel/ZtRobotThread.h>
#include <ZtRobotKernel/ZtRobotTypes.h>
#include <ZtRobotKernel/ZtRobotUtils.h>
#include <ZtRobotKernel/ZtRobotVersion.h>
