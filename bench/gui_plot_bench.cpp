// Measures the plot window's cost: an hour of the hand's samples at the sampler's 20 Hz
// (seven angles and the link's round trip each) goes through the plot's ring, and the live
// plot (the last 30 s) is drawn as the window does at most once per frame: every series'
// points replaced at once, then the plots painted. Prints the time of a frame (the
// update, and the update with the painting) against one frame at 60 Hz, and the memory:
// the ring's, the points the series hold, and the process's resident size after the first
// minute and after the hour; the frames' processor time beside their wall time, which on a
// shared machine also counts waits for a processor. Samples are pushed as fast as the machine goes, not in
// real time; a frame is measured every simulated second, painted every simulated minute. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "BenchHost.h"
#include "plot/HandPlotView.h"
#include "plot/HandSampleRing.h"
#include "plot/HandSampler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int kSamplesPerSecond = 1000 / HandSampler::kIntervalMs;
constexpr int kSeconds = 3600;

// The process's resident size in KiB (/proc/self/status), -1 when unknown.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

struct SFigures
{
    std::vector<double> ms;
    double percentile(double p)
    {
        if (ms.empty())
            return 0;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(p * (ms.size() - 1) + 0.5))];
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    HandPlotView view;
    view.resize(900, 480);
    view.show();
    QImage canvas(view.size(), QImage::Format_ARGB32_Premultiplied);
    HandSampleRing ring;
    // The window's first painting, when it opens, loads the fonts and fills the glyph cache:
    // measured apart from the hour's frames.
    QElapsedTimer firstClock;
    firstClock.start();
    const std::clock_t firstCpuStart = std::clock();
    {
        QPainter painter(&canvas);
        view.render(&painter);
    }
    const double firstMs = firstClock.nsecsElapsed() / 1e6;
    const double firstCpuMs = 1000.0 * double(std::clock() - firstCpuStart) / CLOCKS_PER_SEC;

    SFigures update;
    SFigures painted;
    // The processor time the frames took (the program's own, whatever else runs).
    SFigures updateCpu;
    SFigures paintedCpu;
    long afterMinuteKiB = -1;
    const long total = static_cast<long>(kSeconds) * kSamplesPerSecond;
    for (long n = 0; n < total; ++n) {
        HandSample sample;
        sample.timeMs = n * HandSampler::kIntervalMs;
        for (std::size_t j = 0; j < sample.degrees.size(); ++j)
            sample.degrees[j] = 90 + 80 * std::sin(0.001 * sample.timeMs * (1 + 0.1 * j));
        sample.roundTripMs = 0.4 + 0.1 * std::sin(0.0003 * sample.timeMs);
        ring.push(sample);
        if ((n + 1) % kSamplesPerSecond != 0)
            continue;
        const long second = (n + 1) / kSamplesPerSecond;
        QElapsedTimer clock;
        clock.start();
        const std::clock_t cpuStart = std::clock();
        view.showLive(ring);
        if (second % 60 == 0) {
            QPainter painter(&canvas);
            view.render(&painter);
            painter.end();
            painted.ms.push_back(clock.nsecsElapsed() / 1e6);
            paintedCpu.ms.push_back(1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        } else {
            update.ms.push_back(clock.nsecsElapsed() / 1e6);
            updateCpu.ms.push_back(1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        }
        if (second == 60)
            afterMinuteKiB = residentKiB();
    }
    const long afterHourKiB = residentKiB();
    long points = 0;
    for (int j = 0; j < ZtRobotHandUtils::kJointCount; ++j)
        points += view.fingerPoints(j).size();
    points += view.roundTripPoints().size();

    std::printf(
        "plot window, %d s of samples at %d Hz (%ld samples, 7 angles + round trip each), load %.2f\n",
        kSeconds, kSamplesPerSecond, total, LoadAverage());
    std::printf("  frame, series update only:  median %.2f ms, p99 %.2f ms, max %.2f ms (%zu frames); "
                "processor time median %.2f ms, p99 %.2f ms\n",
                update.percentile(0.5), update.percentile(0.99), update.percentile(1.0), update.ms.size(),
                updateCpu.percentile(0.5), updateCpu.percentile(0.99));
    std::printf("  frame, update and painting: median %.2f ms, max %.2f ms (%zu frames); processor time "
                "median %.2f ms, max %.2f ms; budget %.1f ms\n",
                painted.percentile(0.5), painted.percentile(1.0), painted.ms.size(),
                paintedCpu.percentile(0.5), paintedCpu.percentile(1.0), kFrameBudgetMs);
    std::printf("  first painting (fonts loaded, empty plot): %.2f ms, processor time %.2f ms\n", firstMs,
                firstCpuMs);
    std::printf("  memory: ring %zu KiB (fixed), %ld points in the series; resident %ld KiB after 1 min, "
                "%ld KiB after %d min\n",
                ring.bytes() / 1024, points, afterMinuteKiB, afterHourKiB, kSeconds / 60);
    // The processor time decides: on a machine shared with other work the wall time also
    // counts the waits for a processor (see the load above).
    const bool within = paintedCpu.percentile(1.0) < kFrameBudgetMs;
    std::printf("  %s (processor time of the slowest painted frame)\n",
                within ? "within the frame budget" : "OVER the frame budget");
    return 0;
}
