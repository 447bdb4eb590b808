// The drawn hand and the playback of a pose sequence, as real widgets and real timers
// with a clock the test steps itself.
#include "preview/PosePlayer.h"
#include "preview/PoseTimeline.h"
#include "widgets/HandPreviewWidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Pixels whose colour differs by more than a small tolerance (antialiasing) inside area,
// outside exclude.
int changedPixels(const QImage& a, const QImage& b, const QRect& area, const QRect& exclude = QRect())
{
    // kTolerance bounds the sum of the three channel differences: (200,200,200) against
    // (190,190,190) differs by 30 and counts as changed, while against (195,195,195) it differs by
    // 15 and does not.
    constexpr int kTolerance = 24;
    int changed = 0;
    // Only a's bounds clip the area, and b is read at the same coordinates, so b must be at least
    // as large as a.
    const QRect inside = area.intersected(a.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // exclude defaults to a null QRect, which contains no point, so by default no pixel is
            // skipped.
            if (exclude.contains(x, y))
                continue;
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                    std::abs(p.blue() - q.blue()) >
                kTolerance)
                ++changed;
        }
    }
    return changed;
}

QImage render(HandPreviewWidget& hand)
{
    // Converting both grabs to RGB32 gives every compared pair the same pixel format.
    return hand.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class PreviewTest : public QObject
{
    Q_OBJECT

  private slots:
    void eachJointChangesOnlyItsFinger_data();
    void eachJointChangesOnlyItsFinger();
    void leftHandIsTheMirrorImage();
    void timelineStartsEachPoseAfterTheDelaysBefore();
    void timelineBlendsDuringTheTransition();
    void playerVisitsEveryPoseInOrderWithItsDelay();
    void playerStopsOnRequestAndNotAgain();
};

void PreviewTest::eachJointChangesOnlyItsFinger_data()
{
    // joint indexes the fields array below; untouchedJoint names a finger area that must not
    // change at all.
    QTest::addColumn<int>("joint");
    QTest::addColumn<int>("untouchedJoint");
    QTest::newRow("index bend") << 1 << 4;
    QTest::newRow("middle bend") << 2 << 0;
    QTest::newRow("pinky bend") << 4 << 1;
    QTest::newRow("thumb bend") << 0 << 3;
    QTest::newRow("thumb side") << 5 << 4;
    QTest::newRow("thumb open") << 6 << 3;
}

void PreviewTest::eachJointChangesOnlyItsFinger()
{
    QFETCH(int, joint);
    QFETCH(int, untouchedJoint);
    HandPreviewWidget hand;
    hand.resize(220, 264);
    const QImage open = render(hand);

    FingerData bent;
    // The order of this array fixes what each data-row number means: 0 thumbBend, 1 indexBend, 2
    // middleBend, 3 ringBend, 4 pinkyBend, 5 thumbSide, 6 thumbOpen.
    int32_t* fields[] = {&bent.thumbBend, &bent.indexBend, &bent.middleBend, &bent.ringBend,
                         &bent.pinkyBend, &bent.thumbSide, &bent.thumbOpen};
    *fields[joint] = 150;
    hand.setPose(bent);
    const QImage moved = render(hand);

    const QRect area = hand.fingerArea(joint);
    // More than one pixel in twenty of the moved finger's area must change; for a 40×100 area that
    // is more than 200 pixels.
    QVERIFY2(changedPixels(open, moved, area) > area.width() * area.height() / 20,
             "the moved finger looks the same");
    // The moved finger's own area is left out because it may overlap the other finger's area, so
    // any change that remains means another finger moved.
    QCOMPARE(changedPixels(open, moved, hand.fingerArea(untouchedJoint), area), 0);
}

void PreviewTest::leftHandIsTheMirrorImage()
{
    HandPreviewWidget right;
    HandPreviewWidget left;
    left.setLeftHand(true);
    const FingerData pose(30, 120, 10, 90, 170, 60, 140, 100);
    for (HandPreviewWidget* hand : {&right, &left}) {
        hand->resize(220, 264);
        hand->setPose(pose);
    }
    const QImage mirrored = render(left).mirrored(true, false);
    const QImage original = render(right);
    // The hand's name is written unmirrored at the top: compare below it.
    const QRect body(0, 40, 220, 224);
    // Fewer than one pixel in 200 may differ: for the 220×224 body that is fewer than 246.
    QVERIFY(changedPixels(original, mirrored, body) < body.width() * body.height() / 200);
    // The index finger's centre must mirror as well, at 219 minus its x in the right hand, within
    // a pixel of rounding.
    QVERIFY(std::abs(left.fingerArea(1).center().x() - (220 - 1 - right.fingerArea(1).center().x())) <= 1);
}

void PreviewTest::timelineStartsEachPoseAfterTheDelaysBefore()
{
    // The delays are 100, 0, -5 and 400. The negative one counts as zero, so the total is
    // 100+0+0+400 = 500, and poses 1 to 3 all start at 100.
    const PoseTimeline timeline({FingerData(0, 0, 0, 0, 0, 0, 0, 100), FingerData(10, 0, 0, 0, 0, 0, 0, 0),
                                 FingerData(20, 0, 0, 0, 0, 0, 0, -5), FingerData(30, 0, 0, 0, 0, 0, 0, 400)},
                                FingerData());
    QCOMPARE(timeline.totalMs(), int64_t(500));
    const int64_t starts[] = {0, 100, 100, 100};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(timeline.startOf(i), starts[i]);
    QCOMPARE(timeline.frameAt(99).index, 0);
    // Poses of no delay are passed at once; the last pose of that instant is shown.
    QCOMPARE(timeline.frameAt(100).index, 3);
    QVERIFY(!timeline.frameAt(499).finished);
    // The timeline counts as finished once the time reaches the total, so it is finished at 500
    // and not at 499.
    QVERIFY(timeline.frameAt(500).finished);
    QCOMPARE(timeline.frameAt(10000).pose, FingerData(30, 0, 0, 0, 0, 0, 0, 400));
    // A timeline with no poses is finished from time zero.
    QVERIFY(PoseTimeline({}, FingerData()).frameAt(0).finished);
}

void PreviewTest::timelineBlendsDuringTheTransition()
{
    const FingerData start(0, 0, 0, 0, 0, 0, 0, 100);
    const FingerData target(100, 180, 0, 50, 0, 20, 180, 1000);
    const PoseTimeline timeline({target}, start);
    const int64_t half = PoseTimeline::kTransitionMs / 2;
    // The seven joint values lie halfway between start and target. The eighth value, the delay, is
    // the target's 1000 and is not blended.
    QCOMPARE(timeline.frameAt(half).pose, FingerData(50, 90, 0, 25, 0, 10, 90, 1000));
    QCOMPARE(timeline.frameAt(PoseTimeline::kTransitionMs).pose, target);
    // A delay shorter than the transition arrives within the delay.
    const PoseTimeline quick({FingerData(100, 0, 0, 0, 0, 0, 0, 100)}, start);
    // The blend fits inside the 100 ms delay, so at 50 ms thumbBend is halfway to 100.
    QCOMPARE(quick.frameAt(50).pose.thumbBend, 50);
}

void PreviewTest::playerVisitsEveryPoseInOrderWithItsDelay()
{
    int64_t now = 1000;
    PosePlayer player;
    // Playback reads time only from now, and with the frame timer off only the advance calls move
    // it, so the test does not depend on wall time.
    player.setClock([&now] { return now; });
    player.setFrameTimerEnabled(false);
    QList<QPair<int, int64_t>> started;
    connect(&player, &PosePlayer::poseStarted, this,
            [&](int index, const FingerData&) { started << qMakePair(index, now - 1000); });
    QSignalSpy finished(&player, &PosePlayer::finished);
    FingerData lastShown;
    connect(&player, &PosePlayer::poseShown, this, [&](const FingerData& pose) { lastShown = pose; });

    const std::vector<FingerData> poses = {FingerData(10, 0, 0, 0, 0, 0, 0, 200),
                                           FingerData(20, 0, 0, 0, 0, 0, 0, 300),
                                           FingerData(30, 0, 0, 0, 0, 0, 0, 100)};
    player.play(poses, FingerData());
    // The loop steps 10 ms at a time, for at most 700 ms, and stops once playback ends.
    for (; now < 1000 + 700 && player.isPlaying(); now += 10)
        player.advance();

    // Each pose starts at the sum of the delays before it: 0, 200, and 200+300 = 500.
    const QList<QPair<int, int64_t>> expected = {{0, 0}, {1, 200}, {2, 500}};
    QCOMPARE(started, expected);
    QCOMPARE(finished.count(), 1);
    // The last advance ran at now−10, which is 600 = 200+300+100, so the last pose kept its full
    // delay.
    QCOMPARE(now - 10 - 1000, int64_t(600));
    QCOMPARE(lastShown, poses.back());

    // A late frame still reports every pose, in order.
    started.clear();
    now = 5000;
    player.play(poses, FingerData());
    now += 550;
    // This single advance comes 550 ms after play, past the starts at 200 and 500, and it must
    // still emit poseStarted for each passed pose.
    player.advance();
    QCOMPARE(started.size(), 3);
    QCOMPARE(started[1].first, 1);
    QCOMPARE(started[2].first, 2);
}

void PreviewTest::playerStopsOnRequestAndNotAgain()
{
    PosePlayer player;
    QSignalSpy stopped(&player, &PosePlayer::stopped);
    QSignalSpy finished(&player, &PosePlayer::finished);
    int shown = 0;
    connect(&player, &PosePlayer::poseShown, this, [&shown] { ++shown; });
    player.play({FingerData(10, 0, 0, 0, 0, 0, 0, 5000), FingerData(20, 0, 0, 0, 0, 0, 0, 5000)},
                FingerData());
    // The real frame timer drives it.
    QTRY_VERIFY(shown >= 3);
    QVERIFY(player.isFrameTimerRunning());
    player.stop();
    // A second stop must emit nothing more.
    player.stop();
    QCOMPARE(stopped.count(), 1);
    // No frame can come any more: the timer is off, and a frame already on its way (a
    // timer event queued before the stop) shows nothing.
    QVERIFY(!player.isFrameTimerRunning());
    const int framesAtStop = shown;
    // Calling advance after stop, as a timer event queued before the stop would, must show nothing
    // and must not emit finished.
    player.advance();
    QCOMPARE(shown, framesAtStop);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!player.isPlaying());
}

// preview_test.moc holds the moc output for the Q_OBJECT class declared in this file.
QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
