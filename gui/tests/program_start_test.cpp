// The operator's program started as the operator starts it: its own identity, set by its
// start-up, decides where its datasets live. The window tests set the same names
// themselves, so only the program can show that a changed identity would lose the
// operator's datasets.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The data folder for organisation "ZentorRobot" and application "razizazi", below the
// platform's data home.
const char* const kDataFolder = "ZentorRobot/razizazi";
// Start-up on a loaded machine, sanitizer builds included: waits end early.
constexpr int kStartTimeoutMs = 60000;

// A dataset with a value the window must change: the program copies the file beside it
// before anything else, so the copy shows which file it read.
const char* const kConfig = R"({
    "version": "1.0",
    "dataSets": [{"name": "抓取", "dataSequence": [
        {"thumbBend": 200, "indexBend": 0, "middleBend": 0, "ringBend": 0, "pinkyBend": 0,
         "thumbSide": 0, "thumbOpen": 0, "delayMs": 500}]}]
})";

QStringList keptCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("finger_config.json.bad-*")}, QDir::Files);
}

} // namespace

class ProgramStartTest : public QObject
{
    Q_OBJECT

  private slots:
    void dataFolderComesFromTheProgramsIdentity();
};

void ProgramStartTest::dataFolderComesFromTheProgramsIdentity()
{
#ifdef Q_OS_WIN
    QSKIP("Qt takes the application-data folder from the system here, not from the environment");
#endif
    const QString program = QStringLiteral(ZTROBOT_HANDCONTROL_PROGRAM);
    // The movement library starts too: the profile beside the program must keep it on loopback.
    QFile profile(QFileInfo(program).dir().filePath(QStringLiteral("Profile.ini")));
    QVERIFY2(profile.open(QIODevice::ReadOnly), qPrintable(profile.fileName()));
    QVERIFY(profile.readAll().contains("Server=127.0.0.1"));

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dataHome = root.filePath(QStringLiteral("data"));
    const QString folder = QDir(dataHome).filePath(QLatin1String(kDataFolder));
    QVERIFY(QDir().mkpath(folder));
    QFile config(QDir(folder).filePath(QStringLiteral("finger_config.json")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    QVERIFY(config.write(kConfig) > 0);
    config.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("ZTROBOT_HANDCONTROL_SNAPSHOT"));
    // Its start-up log is read below.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("default.debug=true"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, QStringList());
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    struct Stop
    {
        QProcess& process;
        ~Stop()
        {
            process.kill();
            process.waitForFinished();
        }
    } stop{process};

    // The program names its data folder in its log before it opens the window.
    QByteArray log;
    QTRY_VERIFY_WITH_TIMEOUT((log += process.readAllStandardError()).contains("配置文件路径:") ||
                                 process.state() == QProcess::NotRunning,
                             kStartTimeoutMs);
    const QByteArray expected = "应用程序数据目录: \"" + folder.toUtf8() + '"';
    QVERIFY2(log.contains(expected), log.constData());

    // It read the datasets from there: it kept the file's values beside it and now asks the
    // operator to look (a box it waits on).
    QTRY_VERIFY_WITH_TIMEOUT(!keptCopies(folder).isEmpty() || process.state() == QProcess::NotRunning,
                             kStartTimeoutMs);
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(keptCopies(folder).size(), 1);
    // And it made no other data folder of its own.
    QCOMPARE(QDir(dataHome).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"ZentorRobot"});
    QCOMPARE(QDir(dataHome).entryList({}, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(QFileInfo(folder).path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"razizazi"});
}

QTEST_GUILESS_MAIN(ProgramStartTest)
#include "program_start_test.moc"
