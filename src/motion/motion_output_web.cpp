/*
 * Publishes vehicle telemetry as a JSON document over HTTP and websockets. Push or Pause rebuilds
 * the document, and the connection callbacks send whatever was built last. Incoming socket
 * messages either ask for the document or leave a configuration text for the program to collect;
 * log messages travel the other way through a queue. The lock guards the document, the request
 * flag, the pending configuration and the queue, since the callbacks and the program both touch
 * them.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "motion/motion_values.h"
#include "tavik/core/heap.h"
#include "tavik/core/json_parse.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/service_life.h"
#include "tavik/motion/motion_output.h"

namespace tavik {

namespace {

constexpr const char* kMotionWebChannel = "MotionOutputWeb";
// Far deeper than a request needs.
constexpr u32 kMotionMessageNesting = 16;
// Enough for the document with four wheels and every record: it is not
// grown inside a tick.
constexpr u32 kMotionDocumentReserve = 16u << 10;

// Appends JSON to a string; the caller writes keys and values in order.
class MotionJsonWriter {
public:
    // Keeps a reference, so the string must outlive the writer. Balancing Begin and End calls is
    // up to the caller.
    explicit MotionJsonWriter(rde::string& out) : m_out(out) {}
    void BeginObject(const char* key = nullptr) { Open(key, '{'); }
    void EndObject() { Close('}'); }
    void BeginArray(const char* key = nullptr) { Open(key, '['); }
    void EndArray() { Close(']'); }
    // The %g format keeps six significant digits: 1234.5678 is written as 1234.57. NaN and
    // infinity become 0.
    void Number(const char* key, double v) {
        Key(key);
        char text[32];
        // JSON has no NaN or infinity.
        const int n = std::isfinite(v) ? snprintf(text, sizeof(text), "%g", v) : snprintf(text, sizeof(text), "0");
        m_out.append(text, rde::string::size_type(n));
    }
    void Int(const char* key, s64 v) {
        Key(key);
        char text[24];
        const int n = snprintf(text, sizeof(text), "%lld", static_cast<long long>(v));
        m_out.append(text, rde::string::size_type(n));
    }
    void Bool(const char* key, bool v) {
        Key(key);
        m_out.append(v ? "true" : "false");
    }
    void String(const char* key, const char* v) {
        Key(key);
        AppendJsonString(m_out, v);
    }
    // Reads three consecutive floats starting at x, so x, y and z must lie next to each other; w
    // is left out.
    void Vec3(const char* key, const TVec4<float>& v) { Floats(key, &v.x, 3); }
    void Floats(const char* key, const float* v, u32 count) {
        BeginArray(key);
        for (u32 i = 0; i < count; ++i) Number(nullptr, v[i]);
        EndArray();
    }

    // Expects a zero-terminated, non-null text. Bytes from 0x20 up, including those of UTF-8
    // sequences, pass through unchanged apart from quote and backslash.
    static void AppendJsonString(rde::string& out, const char* v) {
        out.append("\"");
        for (const char* p = v; *p; ++p) {
            // Through a signed char, bytes of 0x80 and above would be negative and be escaped as
            // control characters.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"' || c == '\\') {
                const char escaped[2] = {'\\', char(c)};
                out.append(escaped, 2);
            } else if (c < 0x20) {
                char text[8];
                snprintf(text, sizeof(text), "\\u%04x", c);
                out.append(text, 6);
            } else {
                out.append(p, 1);
            }
        }
        out.append("\"");
    }

private:
    // Runs before every value. A null key is for array elements, which get the comma but no name.
    void Key(const char* key) {
        if (m_needComma) m_out.append(",");
        m_needComma = true;
        if (key) {
            AppendJsonString(m_out, key);
            m_out.append(":");
        }
    }
    void Open(const char* key, char bracket) {
        Key(key);
        m_out.append(&bracket, 1);
        // The first child takes no comma. One flag is enough for all nesting levels, because
        // closing a level sets it again for the next sibling.
        m_needComma = false;
    }
    void Close(char bracket) {
        m_out.append(&bracket, 1);
        m_needComma = true;
    }

    rde::string& m_out;
    bool m_needComma = false;
};

// 0.5 gives 50; values outside 0..1 are clamped and NaN gives 0.
float MotionPercent(float v) { return motion::Clamp(v * 100.0f, 0.0f, 100.0f); }

// The drivetrain must not be null; Push checks this before the call. The internals may be null,
// and then their fields are left out of the document rather than written as zeros.
void WriteMotionInternal(MotionJsonWriter& j, const MotionVehicleReadout& r, const motion::Frame& f) {
    const MotionDrivetrain& d = *r.drivetrain;
    const MotionWheelInternals* in = r.internals;
    j.BeginObject("internal");
    j.Number("abs", r.abs);
    j.Number("esp", f.esp);
    j.Number("tc", f.tractionControl);
    j.Number("wDiff", d.wDiff);
    j.Number("wDiffF", d.wDiffF);
    j.Number("wDiffR", d.wDiffR);
    j.Number("accel", d.accel);
    j.Number("clutch", d.clutch);
    j.Number("wEngine", d.wEngine);
    j.Number("steer_ang", d.steer_ang);
    j.Number("load", d.load);
    j.Number("turbo_pressure", d.turbo_pressure);
    j.BeginArray("wheels");
    // The count is capped at the array size, so a larger reported count cannot index past the
    // wheels.
    const u32 wheels = d.wheelCount < MotionDrivetrain::kMaxWheels ? d.wheelCount : MotionDrivetrain::kMaxWheels;
    for (u32 i = 0; i < wheels; ++i) {
        const MotionDrivetrain::Wheel& w = d.wheels[i];
        j.BeginObject();
        j.Number("radius", w.radius);
        j.Number("cur_spring_len", w.cur_spring_len);
        j.Number("damper_speed", w.damper_speed);
        j.Number("brake_tor", w.brake_tor);
        j.Number("w", w.w);
        j.Number("roll_angle", w.roll_angle);
        j.Number("roll_tyre_angle", w.roll_tyre_angle);
        j.Number("trans_Torque", w.trans_Torque);
        j.Number("longtitude_force", w.longtitude_force);
        j.Number("longtitude_fric_force", w.longtitude_fric_force);
        j.Number("sr", w.sr);
        j.Number("sa", w.sa);
        if (in) {
            const MotionWheelInternals::Wheel& x = in->wheels[i];
            j.Number("w0", x.w0);
            j.Number("wa", x.wa);
            j.Number("groundDisplacement", x.groundDisplacement);
            j.Number("groundDiggable", x.groundDiggable);
            j.Number("angularAcceleration", x.angularAcceleration);
            j.Number("align_mom", x.align_mom);
            j.Number("camber", x.camber);
            j.Number("esp", x.esp);
            j.Number("pressure", x.pressure);
            j.Floats("long_force", x.long_force, 3);
            j.Floats("lat_force", x.lat_force, 3);
            j.Floats("vert_force", x.vert_force, 3);
            j.Bool("staticMode", x.staticMode);
        }
        j.EndObject();
    }
    j.EndArray();
    if (in) {
        j.Number("torque", in->torque);
        j.Number("blowoff", in->blowoff);
        j.Number("fDiffM", in->fDiffM);
        j.Number("fDiffF", in->fDiffF);
        j.Number("fDiffR", in->fDiffR);
        j.Number("torqueEngine", in->torqueEngine);
        j.Number("torqueEngine2", in->torqueEngine2);
        j.Number("torqueGearbox", in->torqueGearbox);
        j.Number("torqueDiff", in->torqueDiff);
        j.Number("torqueClutchLimit", in->torqueClutchLimit);
        j.Number("torqueClutchSlip", in->torqueClutchSlip);
    }
    j.EndObject();
}

// A connection's record: the host's callbacks, its own message assembly,
// then its owner.
struct MotionSocketRecord {
    // Must stay the first member: the host hands back a pointer to it, and the callbacks cast that
    // pointer to the whole record.
    WebsocketUserFunctions functions;
    MotionOutputWeb* owner;
};

// Frees the message buffer, if one is held, before the record that points to it. The record
// pointer is also the start of the allocation made in OnConnect. The owner is not touched.
void MotionSocketClosed(WebbyConnection*, WebsocketUserFunctions* record, WebsocketHost*) {
    if (!record) return;
    if (record->buffer) AlignedFree(record->buffer);
    AlignedFree(record);
}

bool SendMotionText(WebbyConnection* connection, const char* text, u32 size) {
    return WriteWebsocketMessage(connection, WEBBY_WS_OP_TEXT_FRAME, text, size);
}

}  // namespace

// Both handlers carry this object's address as user data, so it must stay at the same place for as
// long as they are in use.
MotionOutputWeb::MotionOutputWeb()
    : m_socketHandler{&MotionOutputWeb::OnConnect, kPrefix, this},
      m_webHandler{&MotionOutputWeb::OnHttpRequest, kPrefix, this} {
    m_document.reserve(kMotionDocumentReserve);
    internal::ReportServiceLife("MotionOutputWeb", this, true);
}

MotionOutputWeb::~MotionOutputWeb() { internal::ReportServiceLife("MotionOutputWeb", this, false); }

void MotionOutputWeb::Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) {
    ++m_pushes;
    m_paused = false;
    // A tick without a readout still counts as a push and ends the pause, but leaves the previous
    // document in place.
    if (!data.readout) return;
    const MotionVehicleReadout& r = *data.readout;
    FutexLock lock(m_lock);
    // The order matters: the skids need the time step and rate from this frame. The lock is
    // already held because Pause changes the same frame state.
    const motion::Frame f = motion::StepFrame(m_frame, data, r, camera, time);
    motion::StepSkids(m_frame, r, f);
    const double sinceChange = motion::StepFlight(m_frame, data.airMode, time);
    const u32 flags = motion::Flags(r, f);
    // Without feedback data every effect is reported as zero, so the keys are still present.
    const motion::FeedbackValues fb =
        data.feedback ? motion::ReadFeedback(*data.feedback) : motion::FeedbackValues{0, 0, 0, 0, 0, 0, 0};

    // The document is emptied and refilled under the lock, so a connection cannot send a
    // half-written one.
    m_document = "";
    MotionJsonWriter j(m_document);
    j.BeginObject();
    j.Number("time", time);
    j.Bool("paused", false);
    // Negative when there is no race data.
    j.Number("time_after_resume", f.afterResume);
    j.BeginObject("telemetry");
    j.Vec3("localCameraOffset", f.localCamera);
    j.Vec3("localCenterOfMass", f.localCenterOfMass);
    j.Vec3("localAngularVelocity", f.localAngularVelocity);
    j.Vec3("localLinearVelocity", f.localLinearVelocity);
    // These come from the state, not the frame, and hold this tick's values only because StepFrame
    // has already run.
    j.Vec3("localAngularAcceleration_approximate", m_frame.smoothedAngularAcceleration);
    j.Vec3("localLinearAcceleration_approximate", m_frame.smoothedLinearAcceleration);
    // Rows 0 to 2 of the pose are the vehicle's axes in world space, and row 3 is its position.
    j.Vec3("xAxisGlobal", f.pose.rows[0]);
    j.Vec3("yAxisGlobal", f.pose.rows[1]);
    j.Vec3("zAxisGlobal", f.pose.rows[2]);
    j.Vec3("positionGlobal", f.pose.rows[3]);
    j.Number("gasPedalPosition", MotionPercent(r.throttle));
    j.Number("brakePedalPosition", MotionPercent(r.brake));
    j.Number("clutchPedalPosition", MotionPercent(r.clutch));
    j.Int("gearNumber", r.gear);
    j.Number("rpm", r.rpm);
    j.Number("maxRpm", r.maxRpm);
    j.Number("kmh", r.speed);
    j.Number("downforceReduction", MotionPercent(data.air));
    j.Number("rocketBooster", MotionPercent(data.boost));
    j.Number("steerAngle", r.steerAngle);
    j.Number("steerUser", r.steerInput);
    j.Number("steerMax", motion::SteerMaxRadians(r.maxSteerDegrees));
    j.Number("wheelBase", f.wheelBase);
    // Passing Unknown as the second type leaves the first one as the larger, so each side is named
    // by itself.
    j.String("leftSideGroundType", GroundTypeName(f.left, GroundType::Unknown));
    j.String("rightSideGroundType", GroundTypeName(f.right, GroundType::Unknown));
    j.Number("skidFrontLeft", m_frame.skid[0]);
    j.Number("skidFrontRight", m_frame.skid[1]);
    j.Number("skidRearLeft", m_frame.skid[2]);
    j.Number("skidRearRight", m_frame.skid[3]);
    j.BeginArray("flags");
    j.String(nullptr, "FrontWheelDrive");
    j.String(nullptr, "RearWheelDrive");
    // The entries before this are the same for every vehicle; those from here on depend on the
    // tick.
    if (flags & motion_flags::ShiftLight) j.String(nullptr, "ShiftLight");
    if (flags & motion_flags::AbsIsWorking) j.String(nullptr, "AbsIsWorking");
    if (flags & motion_flags::EspIsWorking) j.String(nullptr, "EspIsWorking");
    if (flags & motion_flags::ClutchWarning) j.String(nullptr, "ClutchWarning");
    if (data.race) j.String(nullptr, "RaceDataValid");
    j.EndArray();
    j.Number("smallVibration", fb.smallVibration);
    // Summed unscaled, while the steering values below are multiplied by 100: bumpiness 0.3 and
    // square wave 0.2 give 0.5 here, but 30 and 20 there.
    j.Number("bigVibration", fb.bumpiness + fb.squareWaveMagnitude);
    j.Number("steeringForce", fb.steeringForce);
    j.Number("steeringDamping", fb.steeringDamping * 100.0f);
    j.Number("steeringSlip", fb.steeringSlip * 100.0f);
    j.Number("steeringBumpy", fb.bumpiness * 100.0f);
    j.Number("steeringSquareWaveMagnitude", fb.squareWaveMagnitude * 100.0f);
    j.Number("steeringSquareWavePeriod", fb.squareWavePeriod);
    // Without race data these keys are absent; a reader can tell from the RaceDataValid flag.
    if (const MotionOutputRaceData* race = data.race) {
        j.Int("position", race->position);
        j.Int("numCompetitors", race->competitors);
        j.Int("currentLap", race->lap);
        j.Int("numLaps", race->laps);
        j.Number("currentLapTime", race->currentLapTime);
        j.Number("bestLapTime", race->bestLapTime);
        j.Number("lastLapTime", race->lastLapTime);
    }
    // One timer serves both keys, and the one that does not apply is zero: 2.5 seconds after
    // landing, timeFlying is 0 and timeSinceLanding 2.5.
    j.Number("timeFlying", data.airMode ? sinceChange : 0.0);
    j.Number("timeSinceLanding", data.airMode ? 0.0 : sinceChange);
    j.EndObject();
    // The check is required, as the function dereferences the drivetrain.
    if (r.drivetrain) WriteMotionInternal(j, r, f);
    j.EndObject();
}

// Replaces the document with a short one that has no telemetry object, so a reader has to look at
// "paused" before expecting vehicle values.
void MotionOutputWeb::Pause(double time) {
    m_paused = true;
    FutexLock lock(m_lock);
    m_frame.Pause(time);
    m_document = "";
    MotionJsonWriter j(m_document);
    j.BeginObject();
    j.Number("time", time);
    j.Bool("paused", true);
    j.BeginArray("flags");
    j.String(nullptr, "Paused");
    j.EndArray();
    j.EndObject();
}

// Overwrites a configuration not yet taken. Null or an empty text amounts to having none pending.
void MotionOutputWeb::SetPendingConfig(const char* text) {
    FutexLock lock(m_lock);
    m_pendingConfig = text ? text : "";
}

// Hands out each configuration once. When none is pending it returns false and leaves the output
// untouched.
bool MotionOutputWeb::TakePendingConfig(rde::string& out) {
    FutexLock lock(m_lock);
    if (m_pendingConfig.empty()) return false;
    out = m_pendingConfig;
    m_pendingConfig = "";
    return true;
}

void MotionOutputWeb::PostMessage(const char* text) {
    FutexLock lock(m_lock);
    m_outgoing.push_back(rde::string(text));
}

// Clearing the output first means the swap leaves the queue empty, and no strings are copied under
// the lock.
void MotionOutputWeb::TakeMessages(rde::vector<rde::string>& out) {
    FutexLock lock(m_lock);
    out.clear();
    out.swap(m_outgoing);
}

// Binary messages are dropped without a log entry; malformed text is logged and dropped. A request
// for telemetry wins over a configuration in the same message.
void MotionOutputWeb::HandleMessage(const char* text, u32 length, bool isText) {
    if (!isText || !text) return;
    // A zero inside would end the text early for a reader of C strings.
    if (memchr(text, 0, length)) {
        tqLogWarn(kMotionWebChannel, "Ignored a motion message: a zero byte");
        return;
    }
    rapidjson::Document doc;
    if (const JsonParseResult parsed = ParseJson(doc, text, length, {kMaxWebsocketMessage, kMotionMessageNesting});
        !parsed) {
        tqLogWarn(kMotionWebChannel, "Ignored a motion message: %s (byte %llu)", parsed.error,
                  static_cast<unsigned long long>(parsed.offset));
        return;
    }
    // FindMember may only be called on an object, so arrays and plain values have to be turned
    // away here.
    if (!doc.IsObject()) {
        tqLogWarn(kMotionWebChannel, "Ignored a motion message: not a JSON object");
        return;
    }
    const auto telemetry = doc.FindMember("telemetry");
    // Any value but null counts as a request, even false.
    if (telemetry != doc.MemberEnd() && !telemetry->value.IsNull()) {
        FutexLock lock(m_lock);
        // Only marks the request; OnUpdate does the sending. Several requests before the next
        // update merge into one.
        m_requested = true;
        return;
    }
    const auto config = doc.FindMember("config");
    if (config == doc.MemberEnd() || !config->value.IsString()) return;
    const rapidjson::SizeType size = config->value.GetStringLength();
    // An escaped zero would end the text early as well.
    if (memchr(config->value.GetString(), 0, size)) {
        tqLogWarn(kMotionWebChannel, "Ignored a motion configuration: a zero byte");
        return;
    }
    FutexLock lock(m_lock);
    // The text is built from its parsed length and replaces any configuration still waiting.
    m_pendingConfig = rde::string(config->value.GetString(), size);
}

WebsocketUserFunctions* MotionOutputWeb::OnConnect(WebbyConnection*, WebsocketHost*, void* userData,
                                                   const WebsocketHandlerType*) {
    // One record per connection, released by MotionSocketClosed. It is cleared after allocation so
    // that the buffer starts out null, which the release relies on. A failed allocation returns
    // null.
    auto* record = static_cast<MotionSocketRecord*>(
        AlignedMalloc(sizeof(MotionSocketRecord), alignof(MotionSocketRecord), memory_tags::kDevFeatures));
    if (!tqVerify(record)) return nullptr;
    *record = {};
    record->functions.frame = &AssembleMessageFrame;
    record->functions.poll = &MotionOutputWeb::OnUpdate;
    record->functions.message = &MotionOutputWeb::OnMessage;
    record->functions.closed = &MotionSocketClosed;
    record->owner = static_cast<MotionOutputWeb*>(userData);
    return &record->functions;
}

// HandleMessage reports nothing back, so a rejected message returns 0 as well.
int MotionOutputWeb::OnMessage(const char* text, u32 length, bool isText, WebsocketUserFunctions* record,
                               WebsocketHost*) {
    reinterpret_cast<MotionSocketRecord*>(record)->owner->HandleMessage(text, length, isText);
    return 0;
}

int MotionOutputWeb::OnUpdate(WebbyConnection* connection, WebsocketUserFunctions* record, WebsocketHost*) {
    MotionOutputWeb& self = *reinterpret_cast<MotionSocketRecord*>(record)->owner;
    FutexLock lock(self.m_lock);
    if (self.m_requested) {
        self.m_requested = false;
        // A failed send returns before the queue is touched, so the queued messages stay.
        if (!SendMotionText(connection, self.m_document.c_str(), u32(self.m_document.length()))) return 1;
    }
    bool ok = true;
    for (const rde::string& message : self.m_outgoing) {
        if (!ok) break;
        // Each message goes out as its own object, with its text escaped: a message reading ready
        // is sent as {"log":"ready"}.
        rde::string text("{\"log\":");
        MotionJsonWriter::AppendJsonString(text, message.c_str());
        text.append("}");
        ok = SendMotionText(connection, text.c_str(), u32(text.length()));
    }
    self.m_outgoing.clear();
    return ok ? 0 : 1;
}

int MotionOutputWeb::OnHttpRequest(WebbyConnection* connection, void* userData) {
    MotionOutputWeb& self = *static_cast<MotionOutputWeb*>(userData);
    // Held until the response ends, so the announced length and the body belong to the same
    // document. Before the first Push or Pause the reply is an empty 200.
    FutexLock lock(self.m_lock);
    const u32 size = u32(self.m_document.length());
    WebbyBeginResponse(connection, 200, int(size), nullptr, 0);
    if (size) WebbyWrite(connection, self.m_document.c_str(), size);
    WebbyEndResponse(connection);
    return 0;
}

}  // namespace tavik
