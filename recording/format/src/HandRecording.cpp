// The recording format: column names, the checked reader, the line writer, key poses and the
// replay plan.
#include <ZtRobotRecording/HandRecording.h>

#include <ZtRobotKernel/ZtRobotFile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <queue>

namespace ZtRobotRecordingUtils {

using namespace ZtRobotHandUtils;

namespace {

// Only a is lowered, and only A-Z, so b must already be lowercase: ("RIGHT", "right") is true but
// ("right", "RIGHT") is false.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

// A '\r' is stripped only at the end, so a CRLF line loses its '\r' while text inside the line is
// kept.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Always returns at least one field and has no quoting: "a,,b" gives three fields with an empty
// middle one, and a trailing comma adds an empty last field.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        fields.push_back(
            Trim(line.substr(start, comma == std::string_view::npos ? line.npos : comma - start)));
        if (comma == std::string_view::npos)
            return fields;
        start = comma + 1;
    }
}

// from_chars rejects a leading '+', so one is removed first. The whole field must be consumed
// ("1.5x" fails), and isfinite rejects "inf" and "nan", which from_chars would accept.
bool ParseDouble(std::string_view text, double* value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return code == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// Returns false so callers can write return Fail(...). A null error is allowed and just drops the
// message.
bool Fail(SZtRobotRecordingError* error, int line, std::string message)
{
    if (error) {
        error->line = line;
        error->message = std::move(message);
    }
    return false;
}

// "# key=value" at the end of a file: the recorder's counts.
void ReadCountComment(std::string_view comment, SZtRobotHandRecording* recording)
{
    // Any comment line in the file is tried, wherever it is. Lines without '=', unknown keys,
    // non-integers and negative counts are ignored, and a later line with the same key replaces an
    // earlier one.
    comment = Trim(comment);
    std::size_t equals = comment.find('=');
    if (equals == std::string_view::npos)
        return;
    std::string_view key = Trim(comment.substr(0, equals));
    std::string_view value = Trim(comment.substr(equals + 1));
    std::int64_t count = 0;
    auto [end, code] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (code != std::errc() || end != value.data() + value.size() || count < 0)
        return;
    if (key == kSamplesMissedKey)
        recording->samplesMissed = count;
    else if (key == kReportsDroppedKey)
        recording->reportsDropped = count;
}

// The hands of a header line, each with its seven joint columns in record order.
bool ParseHeader(const std::vector<std::string_view>& columns, int line, std::vector<int>* hands,
                 SZtRobotRecordingError* error)
{
    if (columns.empty() || columns[0] != kTimeColumn)
        return Fail(error, line,
                    "the first column must be \"" + std::string(kTimeColumn) + "\" (milliseconds), not \"" +
                        std::string(columns.empty() ? "" : columns[0]) + "\"");
    if (columns.size() == 1)
        return Fail(error, line, "no hand columns after \"time_ms\"");
    // Everything after time_ms must come in whole hands: 1 + 2*7 = 15 columns means two hands,
    // while 10 columns leaves 9, which is not a multiple of 7, and is refused.
    if ((columns.size() - 1) % kJointCount != 0)
        return Fail(error, line,
                    "each recorded hand needs " + std::to_string(kJointCount) + " columns; there are " +
                        std::to_string(columns.size() - 1) + " after \"time_ms\"");
    for (std::size_t first = 1; first < columns.size(); first += kJointCount) {
        std::string_view name = columns[first];
        std::size_t underscore = name.find('_');
        // The hand is the text before the first underscore, matched in any case. An exact match is
        // still needed per column below, so "Right_..." is recognised as the right hand but then
        // fails on its first joint column.
        int handId = HandIdFromName(name.substr(0, underscore == name.npos ? name.size() : underscore));
        if (handId == 0)
            return Fail(error, line,
                        "column " + std::to_string(first + 1) + " \"" + std::string(name) +
                            "\" does not start with a hand (\"right_\" or \"left_\")");
        if (std::find(hands->begin(), hands->end(), handId) != hands->end())
            return Fail(error, line, std::string("the ") + HandName(handId) + " hand's columns appear twice");
        for (int joint = 0; joint < kJointCount; ++joint) {
            std::string expected = JointColumnName(handId, joint);
            std::string_view actual = columns[first + joint];
            if (actual == expected)
                continue;
            // Tells a wrong unit from a wrong name: "right_thumb_bend_rad" starts with the
            // expected stem, so it is reported as a unit fault rather than as an unexpected
            // column.
            std::string stem = std::string(HandName(handId)) + "_" + JointName(joint) + "_";
            if (actual.substr(0, stem.size()) == stem)
                return Fail(error, line,
                            "column " + std::to_string(first + joint + 1) + " \"" + std::string(actual) +
                                "\": the unit must be \"" + kAngleUnit + "\"");
            return Fail(error, line,
                        "column " + std::to_string(first + joint + 1) + " is \"" + std::string(actual) +
                            "\"; expected \"" + expected + "\" (the joints in record order)");
        }
        // A hand is recorded only after all its joint columns have matched, so a failed header
        // never leaves a partial hand in the list.
        hands->push_back(handId);
    }
    return true;
}

} // namespace

const char* HandName(int handId)
{
    // An unknown id gives "", so JointColumnName would produce a name starting "_".
    return handId == kRightHandId ? "right" : handId == kLeftHandId ? "left" : "";
}

int HandIdFromName(std::string_view name)
{
    if (EqualsIgnoringCase(name, "right"))
        return kRightHandId;
    if (EqualsIgnoringCase(name, "left"))
        return kLeftHandId;
    return 0;
}

std::string JointColumnName(int handId, int joint)
{
    return std::string(HandName(handId)) + "_" + JointName(joint) + "_" + kAngleUnit;
}

std::vector<std::string> HandColumns(const std::vector<int>& handIds)
{
    // With no hands the result is just the time column, which ParseHeader refuses ("no hand
    // columns").
    std::vector<std::string> columns{kTimeColumn};
    for (int handId : handIds)
        for (int joint = 0; joint < kJointCount; ++joint)
            columns.push_back(JointColumnName(handId, joint));
    return columns;
}

int SZtRobotHandRecording::HandIndex(int handId) const
{
    auto found = std::find(hands.begin(), hands.end(), handId);
    return found == hands.end() ? -1 : int(found - hands.begin());
}

// There is no bounds check: row must be below rows.size() and handIndex below hands.size(). Hand
// index 1, joint 2 reads degrees[1*7 + 2] = degrees[9].
SZtRobotJointAngles SZtRobotHandRecording::Angles(std::size_t row, int handIndex) const
{
    SZtRobotJointAngles angles{};
    const std::vector<double>& values = rows[row].degrees;
    for (int joint = 0; joint < kJointCount; ++joint)
        angles[joint] = values[std::size_t(handIndex) * kJointCount + joint];
    return angles;
}

std::string SZtRobotRecordingError::ToString() const
{
    return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

bool ParseHandRecording(std::string_view text, SZtRobotHandRecording* recording,
                        SZtRobotRecordingError* error)
{
    // Rows are collected into a local copy and moved out only on success, so a refused file leaves
    // *recording as it was.
    SZtRobotHandRecording parsed;
    bool haveHeader = false;
    int lineNumber = 0;
    std::size_t columnCount = 0;
    // Lines are numbered from 1, counting blank and comment lines too, so error line numbers match
    // the file. The header is the first line that is neither empty nor a comment.
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // Text after the last '\n' is never parsed; a file whose only line has no newline
        // therefore ends with "no header line".
        if (end == std::string_view::npos) {
            // A recorder stopped in the middle of a row: keep the whole rows before it.
            parsed.truncatedTail = !Trim(text).empty();
            break;
        }
        ++lineNumber;
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        if (line.empty())
            continue;
        if (line.front() == '#') {
            ReadCountComment(line.substr(1), &parsed);
            continue;
        }
        std::vector<std::string_view> fields = SplitFields(line);
        if (!haveHeader) {
            if (!ParseHeader(fields, lineNumber, &parsed.hands, error))
                return false;
            haveHeader = true;
            columnCount = fields.size();
            continue;
        }
        if (fields.size() != columnCount)
            return Fail(error, lineNumber,
                        "has " + std::to_string(fields.size()) + " fields; the header has " +
                            std::to_string(columnCount));
        SZtRobotHandRecording::SRow row;
        if (!ParseDouble(fields[0], &row.timeMs) || row.timeMs < 0)
            return Fail(error, lineNumber,
                        "the time \"" + std::string(fields[0]) + "\" is not a number of milliseconds >= 0");
        // Times must strictly increase: rows at 0.000 and then 0.000 again are refused. This also
        // means ExtractKeyPoses never sees a span of 0.
        if (!parsed.rows.empty() && row.timeMs <= parsed.rows.back().timeMs)
            return Fail(error, lineNumber,
                        "the time " + std::string(fields[0]) + " ms does not come after the previous row's " +
                            FormatNumber(parsed.rows.back().timeMs, 3) + " ms");
        // A row holds columnCount - 1 = hands * 7 angles, in the same hand order as parsed.hands.
        row.degrees.resize(columnCount - 1);
        for (std::size_t column = 1; column < columnCount; ++column) {
            double& value = row.degrees[column - 1];
            if (!ParseDouble(fields[column], &value) || value < 0 || value > kMaxAngle)
                return Fail(error, lineNumber,
                            "column " + std::to_string(column + 1) + " \"" + std::string(fields[column]) +
                                "\" is not an angle from 0 to " + std::to_string(kMaxAngle) + " degrees");
        }
        parsed.rows.push_back(std::move(row));
    }
    if (!haveHeader)
        return Fail(error, 0, "no header line: the file is empty or holds comments only");
    *recording = std::move(parsed);
    return true;
}

bool ReadHandRecording(const std::string& path, SZtRobotHandRecording* recording,
                       SZtRobotRecordingError* error)
{
    CZtRobotRef<IZtRobotFile> file;
    // Open's second argument is false here for reading, where the writer passes true to create the
    // file.
    if (!ZtCreateRobotFile(file.Put()) || !file->Open(path.c_str(), false))
        return Fail(error, 0,
                    "cannot open \"" + path + "\" for reading: check the path and its access rights");
    // A disk file does not tell its size: read in pieces, up to the limit.
    std::string text;
    char piece[64 * 1024];
    for (;;) {
        // A read that returns 0 or less ends the loop, so end of file and a read error are handled
        // alike and the text read so far is parsed.
        std::int64_t read = file->Read(piece, sizeof piece);
        if (read <= 0)
            break;
        // The limit is checked before appending, so text never grows past kMaxFileBytes (512 MiB);
        // one byte more refuses the whole file.
        if (std::int64_t(text.size()) + read > kMaxFileBytes)
            return Fail(error, 0,
                        "\"" + path + "\" is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) +
                            " MiB; recordings that large are not read: split it");
        text.append(piece, std::size_t(read));
    }
    return ParseHandRecording(text, recording, error);
}

std::string FormatNumber(double value, int decimals)
{
    char buffer[64];
    // to_chars ignores the locale, so the decimal point is always '.'. With fixed format, 1e300
    // needs more than the 64-byte buffer, so the call fails and "nan" is returned.
    auto [end, code] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (code != std::errc())
        return "nan";
    std::string text(buffer, end);
    // "-0.0" reads as an angle below 0; it is 0.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

CZtRobotCsvWriter::CZtRobotCsvWriter() = default;

CZtRobotCsvWriter::~CZtRobotCsvWriter()
{
    // The result of Close is dropped here; callers who need to know about write failures must call
    // Close themselves.
    Close();
}

bool CZtRobotCsvWriter::Open(const std::string& path, const std::vector<std::string>& columns,
                             const std::vector<std::string>& comments, std::string* error,
                             const std::vector<int>& decimals)
{
    // Reopening the same writer first ends the previous file, and fail closes again, so a refused
    // Open never leaves a file open.
    Close();
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        Close();
        return false;
    };
    if (columns.empty())
        return fail("a recording needs at least one column");
    if (!decimals.empty() && decimals.size() != columns.size())
        return fail("one decimals count per column is needed");
    if (!ZtCreateRobotFile(m_file.Put()) || !m_file->Open(path.c_str(), true))
        return fail("cannot create \"" + path + "\": check that its folder exists and can be written");
    // m_failed is reset here and never cleared by WriteLine, so a failed comment write makes the
    // header's WriteLine return false and Open fail.
    m_failed = false;
    m_decimals = decimals;
    if (m_decimals.empty()) {
        // The default is 3 decimals for the first (time) column and 1 for the rest; for example 3
        // columns give {3, 1, 1}.
        m_decimals.assign(columns.size(), 1);
        m_decimals[0] = 3;
    }
    for (const std::string& comment : comments)
        WriteComment(comment);
    std::string header;
    for (const std::string& column : columns)
        header += (header.empty() ? "" : ",") + column;
    if (!WriteLine(header))
        return fail("cannot write to \"" + path + "\": the disk may be full");
    return true;
}

bool CZtRobotCsvWriter::WriteRow(const double* values, std::size_t count)
{
    // A closed writer, or a count that differs from the column count, writes nothing and returns
    // false.
    if (!m_file || count != m_decimals.size())
        return false;
    m_line.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            m_line += ',';
        m_line += FormatNumber(values[i], m_decimals[i]);
    }
    return WriteLine(m_line);
}

bool CZtRobotCsvWriter::WriteComment(std::string_view text)
{
    if (!m_file)
        return false;
    std::string line = "# ";
    // A comment stays one line whatever it is given.
    for (char c : text)
        line += c == '\n' || c == '\r' ? ' ' : c;
    return WriteLine(line);
}

// Every line is flushed, even after a failure. The result reports every write since Open, not only
// this one.
bool CZtRobotCsvWriter::WriteLine(const std::string& line)
{
    std::string whole = line + "\n";
    if (!m_file->Write(whole.data(), std::int64_t(whole.size())))
        m_failed = true;
    m_file->Flush();
    return !m_failed;
}

bool CZtRobotCsvWriter::Close()
{
    // Returns false when nothing is open, so a second Close, including the destructor's, reports
    // false.
    if (!m_file)
        return false;
    bool closed = m_file->Close();
    m_file.Reset();
    // Clearing the decimals makes ColumnCount 0 until the next Open.
    m_decimals.clear();
    return closed && !m_failed;
}

bool CZtRobotCsvWriter::IsOpen() const
{
    return bool(m_file);
}

std::vector<SZtRobotKeyPose> ExtractKeyPoses(const SZtRobotHandRecording& recording, int handIndex,
                                             int maxPoses, double toleranceDeg)
{
    std::vector<SZtRobotKeyPose> poses;
    const std::size_t count = recording.rows.size();
    if (handIndex < 0 || std::size_t(handIndex) >= recording.hands.size() || count == 0 || maxPoses < 1)
        return poses;

    // The largest joint error of a row from the straight motion between two key rows.
    auto deviation = [&](std::size_t first, std::size_t last, std::size_t row) {
        SZtRobotJointAngles a = recording.Angles(first, handIndex);
        SZtRobotJointAngles b = recording.Angles(last, handIndex);
        SZtRobotJointAngles here = recording.Angles(row, handIndex);
        double span = recording.rows[last].timeMs - recording.rows[first].timeMs;
        // t is the row's time fraction between the two key rows. With key angles 0 at 0 ms and 40
        // at 100 ms, a row at 50 ms is expected at 20, so an angle of 30 there gives an error of
        // 10.
        double t = span > 0 ? (recording.rows[row].timeMs - recording.rows[first].timeMs) / span : 0;
        double worst = 0;
        for (int joint = 0; joint < kJointCount; ++joint)
            worst = std::max(worst, std::fabs(here[joint] - (a[joint] + (b[joint] - a[joint]) * t)));
        return worst;
    };
    struct SSplit
    {
        double error;
        std::size_t first, last, row;
        bool operator<(const SSplit& other) const { return error < other.error; }
    };
    // Neighbouring rows have no row between them, so the error stays 0 and such a span is not
    // split while toleranceDeg is 0 or more.
    auto worstOf = [&](std::size_t first, std::size_t last) {
        SSplit split{0, first, last, first};
        for (std::size_t row = first + 1; row < last; ++row) {
            double error = deviation(first, last, row);
            if (error > split.error) {
                split.error = error;
                split.row = row;
            }
        }
        return split;
    };

    std::vector<std::size_t> keys{0};
    if (count > 1 && maxPoses > 1)
        keys.push_back(count - 1);
    // A max-heap on error, so the worst span anywhere is split next. Each split adds one key row
    // and replaces one span with its two halves.
    std::priority_queue<SSplit> splits;
    if (keys.size() == 2)
        splits.push(worstOf(0, count - 1));
    while (int(keys.size()) < maxPoses && !splits.empty() && splits.top().error > toleranceDeg) {
        SSplit split = splits.top();
        splits.pop();
        keys.push_back(split.row);
        splits.push(worstOf(split.first, split.row));
        splits.push(worstOf(split.row, split.last));
    }
    // Keys are added in order of error, not of time, so they are sorted before the delays are
    // worked out.
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SZtRobotKeyPose pose;
        pose.row = keys[i];
        pose.degrees = recording.Angles(keys[i], handIndex);
        if (i + 1 < keys.size()) {
            double gap = recording.rows[keys[i + 1]].timeMs - recording.rows[keys[i]].timeMs;
            // The gap to the next key is rounded and clamped to 0..kMaxDelayMs: 20.011 ms gives
            // 20. The last pose keeps its default delay of 0.
            pose.delayMs = int(std::clamp(std::lround(gap), 0l, long(kMaxDelayMs)));
        }
        poses.push_back(pose);
    }
    return poses;
}

double SoftStartMs(const SZtRobotJointAngles& from, const SZtRobotJointAngles& to, double maxDegPerSecond)
{
    // Written as !(x > 0) so that NaN also gives 0, as a non-positive speed does.
    if (!(maxDegPerSecond > 0))
        return 0;
    double farthest = 0;
    for (int joint = 0; joint < kJointCount; ++joint)
        farthest = std::max(farthest, std::fabs(to[joint] - from[joint]));
    // The joint with the longest travel sets the time: moving from 0 to 90 degrees at 300 degrees
    // per second takes 300 ms.
    return farthest / maxDegPerSecond * 1000.0;
}

bool PlanReplay(const SZtRobotHandRecording& recording, int handIndex, const SZtRobotJointAngles& from,
                double speed, double maxDegPerSecond, std::vector<SZtRobotReplayStep>* steps,
                std::string* error, double softStepMs)
{
    auto fail = [&](std::string message) {
        if (error)
            *error = std::move(message);
        return false;
    };
    // The negated comparisons here and below also refuse NaN. steps is cleared only after every
    // check passes, so a refused plan leaves it untouched.
    if (!(speed >= kMinReplaySpeed && speed <= kMaxReplaySpeed))
        return fail("the speed factor must be from " + FormatNumber(kMinReplaySpeed, 1) + " to " +
                    FormatNumber(kMaxReplaySpeed, 1));
    if (handIndex < 0 || std::size_t(handIndex) >= recording.hands.size())
        return fail("the recording holds no columns for that hand");
    if (recording.rows.empty())
        return fail("the recording has no rows");
    if (!(maxDegPerSecond > 0 && maxDegPerSecond <= kMaxSoftStartSpeed))
        return fail("the soft start's joint speed must be above 0 and at most " +
                    FormatNumber(kMaxSoftStartSpeed, 0) + " degrees per second");
    if (!(softStepMs > 0))
        softStepMs = 20;

    steps->clear();
    SZtRobotJointAngles first = recording.Angles(0, handIndex);
    double softMs = SoftStartMs(from, first, maxDegPerSecond);
    // Step 0 would be `from` itself and the last step is row 0, so only steps 1..softSteps-1 are
    // added. With 300 ms and 20 ms steps, that gives 14 steps at 20..280 ms, then row 0 at 300 ms;
    // a soft start of 0 ms adds none.
    int softSteps = int(std::ceil(softMs / softStepMs));
    for (int step = 1; step < softSteps; ++step) {
        SZtRobotReplayStep soft;
        soft.atMs = softMs * step / softSteps;
        double t = double(step) / softSteps;
        for (int joint = 0; joint < kJointCount; ++joint)
            soft.degrees[joint] = from[joint] + (first[joint] - from[joint]) * t;
        steps->push_back(soft);
    }
    const double start = recording.rows.front().timeMs;
    for (std::size_t row = 0; row < recording.rows.size(); ++row) {
        SZtRobotReplayStep step;
        // Times are counted from the first row and divided by the speed: at speed 2, a row
        // recorded 100 ms after the first is sent at softMs + 50.
        step.atMs = softMs + (recording.rows[row].timeMs - start) / speed;
        step.degrees = recording.Angles(row, handIndex);
        step.row = long(row);
        steps->push_back(step);
    }
    return true;
}

} // namespace ZtRobotRecordingUtils
