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
#include <ZtRobotKernel/ZtRobotPipe.h>
#include <ZtRobotKernel/ZtRobotShareMemory.h>
#include <ZtRobotKernel/ZtRobotUtils.h>
#include <ZtRobotKernel/ZtRobotIniFileUtils.h>
#include <ZtRobotKernel/ZtRobotRegUtils.h>
#include <ZtRobotKernel/ZtRobotStringUtils.h>
#include <ZtRobotKernel/ZtRobotTextCodec.h>
#include <ZtRobotKernel/ZtRobotRectUtils.h>
#include <ZtRobotKernel/ZtRobotGeometryUtils.h>
#include <ZtRobotKernel/ZtRobotSQLUtils.h>
#include <ZtRobotKernel/ZtRobotSurface.h>
#include <ZtRobotKernel/ZtRobotImageUtils.h>
