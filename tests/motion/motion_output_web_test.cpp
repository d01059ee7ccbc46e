// The motion telemetry on a live developer web host: WebSocket requests and
// configuration texts, the documents, and HTTP reads.
#include <gtest/gtest.h>

#include <string>

#include "motion/motion_rig.h"
#include "support/harness.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/input/controller_feedback.h"
#include "tavik/motion/motion_output.h"
#include "tavik/web/websocket_host.h"
#include "thread/support.h"
#include "thread/task_support.h"
#include "web/web_peer.h"

namespace tavik::test {
namespace {

// Runs a web host and the telemetry output on the test's own thread, which acts as a worker.
// Nothing is served unless Pump's function is called, so server and client take turns without a
// second thread.
class MotionWebRig {
public:
    // Members are initialised in declaration order: the worker id, then the role on this thread,
    // then the scope. Destruction runs backwards, so the host and the output are released while
    // the thread still counts as a worker.
    MotionWebRig() : m_worker(FakeWorker(nullptr, 0, 1)), m_as(m_worker), m_scope(2 << 20) {
        Owner<FilePack> none;
        // Port 0 lets the system pick a free port, which clients read back through host->Port().
        // The file pack is left empty.
        host = WebsocketHost::New(m_scope, TaskSection::FromMask(1), "127.0.0.1", 0, none);
        web = m_scope.Get().New<MotionOutputWeb>();
        host->AddWebsocketHandler(web->SocketHandler());
        host->AddWebHandler(web->WebHandler());
    }
    // The function captures this rig, so the rig has to be declared before any client that holds
    // it.
    std::function<void()> Pump() {
        return [this] { host->Poll(m_worker); };
    }
    // Opens a new connection for each request and returns the whole response, headers included;
    // Body cuts out the content.
    std::string Http() {
        WebPeer peer(host->Port(), Pump());
        return peer.Request("GET /motion HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    WebsocketHost* host = nullptr;
    MotionOutputWeb* web = nullptr;

private:
    internal::ThreadId m_worker;
    AsWorker m_as;
    HeapScope m_scope;
};

// A connected client that has taken the first, unasked document.
struct MotionClient {
    // The first document is taken here so that later calls to Next see only answers to the test's
    // own messages.
    explicit MotionClient(MotionWebRig& rig) : peer(rig.host->Port(), rig.Pump()) {
        EXPECT_EQ(peer.Upgrade("/motion").rfind("HTTP/1.1 101 ", 0), 0u);
        first = Next();
    }
    bool Send(const std::string& text) { return peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, text); }
    // The next text message (a frame and its continuations), or "<none>"
    // when none comes soon.
    std::string Next(int ms = 5000) {
        // An empty text message gives an empty string, which stays distinct from a timeout. A
        // message that breaks off between its frames gives "<cut>", so a partial document cannot
        // pass for a whole one.
        WsFrame f = peer.ReadFrame(ms);
        if (f.opcode != WEBBY_WS_OP_TEXT_FRAME) return "<none>";
        std::string text = f.payload;
        while (!f.fin) {
            f = peer.ReadFrame(ms);
            if (f.opcode != WEBBY_WS_OP_CONTINUATION) return "<cut>";
            text += f.payload;
        }
        return text;
    }
    WebPeer peer;
    std::string first;
};

const char* const kPaused = R"({"time":4.5,"paused":true,"flags":["Paused"]})";

// A request before the first Push or Pause gets status 200 with length 0, not an error.
TEST(MotionOutputWeb, HttpBeforeAnyDocumentIsAnEmptyOk) {
    Watchdog watchdog;
    MotionWebRig rig;
    const std::string response = rig.Http();
    EXPECT_EQ(response.rfind("HTTP/1.1 200 ", 0), 0u) << response;
    EXPECT_NE(response.find("Content-Length: 0\r\n"), std::string::npos) << response;
    EXPECT_EQ(Body(response), "");
}

TEST(MotionOutputWeb, ThePauseDocumentOverHttpAndTheFirstUpdate) {
    Watchdog watchdog;
    MotionWebRig rig;
    MotionClient client(rig);
    EXPECT_EQ(client.first, "");  // asked for at start, before any document
    // Pause replaces the document at once for HTTP readers, while the connected client gets it
    // only after asking.
    rig.web->Pause(4.5);
    EXPECT_EQ(Body(rig.Http()), kPaused);
    client.Send(R"({"telemetry":1})");
    EXPECT_EQ(client.Next(), kPaused);
}

// A telemetry key with a value other than null asks for the document, even if that value is false,
// and the config beside it is then not stored. Without such a request, a config that is a string
// is stored. Broken JSON, an array at the top, a number as config and very deep nesting are
// ignored, and the connection stays open.
TEST(MotionOutputWeb, MessagesThatRequestStoreOrAreIgnored) {
    Watchdog watchdog;
    MotionWebRig rig;
    MotionClient client(rig);
    rig.web->Pause(4.5);
    // 100000 nested arrays are well-formed JSON, so this tests the depth the parser will follow
    // and not its syntax checks.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The last text is built with an explicit length of 20: 15 characters of valid JSON, a zero
    // byte and 4 more. Without the length the string would end at the zero byte and be a valid
    // request. As it is, the tail makes the whole message invalid.
    const struct {
        std::string text;
        bool requests;
        const char* stored;  // null: nothing stored
    } cases[] = {
        {R"({"telemetry":false})", true, nullptr},
        {R"({"telemetry":null,"config":"a=1"})", false, "a=1"},
        {R"({"telemetry":true,"config":"b=2"})", true, nullptr},
        {R"({"config":"c=3"})", false, "c=3"},
        {R"({"telemetry":)", false, nullptr},
        {R"([{"telemetry":1}])", false, nullptr},
        {R"({"config":5})", false, nullptr},
        {deep, false, nullptr},
        {std::string("{\"telemetry\":1}\0junk", 20), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        ASSERT_TRUE(client.Send(c.text));
        // Otherwise a request behind it: by its answer the first was handled.
        // Requests in one poll are answered once.
        if (!c.requests) {
            // The string "mark" is a value other than null, so this message does ask for the
            // document.
            ASSERT_TRUE(client.Send(R"({"telemetry":"mark"})"));
        }
        EXPECT_EQ(client.Next(), kPaused);
        // A short wait is enough to show that no second answer follows.
        EXPECT_EQ(client.Next(50), "<none>");
        rde::string stored;
        // Taking the config also empties it: "a=1" is taken in its own case, and the next case
        // must find nothing.
        EXPECT_EQ(rig.web->TakePendingConfig(stored), c.stored != nullptr);
        if (c.stored) {
            EXPECT_STREQ(stored.c_str(), c.stored);
        }
        EXPECT_FALSE(client.peer.ClosedNow());
    }
}

TEST(MotionOutputWeb, TheDocumentThenTheLogMessages) {
    Watchdog watchdog;
    MotionWebRig rig;
    // Both wait before the first update, which sends the document unasked.
    rig.web->Pause(4.5);
    // Messages posted without a client are kept. They follow the document in the order of posting,
    // each as a text message of its own with its quotes escaped.
    rig.web->PostMessage("Config accepted");
    rig.web->PostMessage("say \"hi\"");
    MotionClient client(rig);
    EXPECT_EQ(client.first, kPaused);
    EXPECT_EQ(client.Next(), R"({"log":"Config accepted"})");
    EXPECT_EQ(client.Next(), R"({"log":"say \"hi\""})");
    EXPECT_EQ(client.Next(50), "<none>");
}

// Each test pushes vehicle data and compares the full document text, so the order of keys and the
// number format are part of what is checked.
class MotionDocument : public ::testing::Test {
protected:
    // Reads the result over HTTP, which needs no request message. The camera at (1, 2, 13) is 3
    // along world z from the vehicle at (1, 2, 10); the vehicle's x axis is (0, 0, -1), so the
    // local offset is -3 on x.
    std::string Write(const MotionOutputVehicleData& data, double time = 10.25) {
        rig.web->Push(data, {1, 2, 13}, time);
        return Body(rig.Http());
    }
    // Declared first, so it is already there when the rig is built and is destroyed only after it.
    Watchdog watchdog;
    MotionWebRig rig;
    MotionRig vehicle;
};

// Without race data time_after_resume is -1 and the race fields are left out, while absent
// feedback is written as zeros. With no model records there is no "internal" object. The speed of
// 20 along the vehicle's z axis appears as 72 km/h (20 * 3.6), and timeSinceLanding equals the
// document's time.
TEST_F(MotionDocument, WithoutRaceDataOrModelRecords) {
    EXPECT_EQ(Write(vehicle.Data()),
              R"({"time":10.25,"paused":false,"time_after_resume":-1,"telemetry":{"localCameraOffset":[-3,0,0],)"
              R"("localCenterOfMass":[0,-0.25,0.1],"localAngularVelocity":[0,0.5,0],"localLinearVelocity":[0,1,)"
              R"(20],"localAngularAcceleration_approximate":[0,0,0],"localLinearAcceleration_approximate":[0,0,)"
              R"(0],"xAxisGlobal":[0,0,-1],"yAxisGlobal":[0,1,0],"zAxisGlobal":[1,0,0],"positionGlobal":[1,2,10],)"
              R"("gasPedalPosition":50,"brakePedalPosition":100,"clutchPedalPosition":0,"gearNumber":3,)"
              R"("rpm":7000,"maxRpm":7500,"kmh":72,"downforceReduction":0,"rocketBooster":0,"steerAngle":0.1,)"
              R"("steerUser":-0.4,"steerMax":0.523599,"wheelBase":2.5,"leftSideGroundType":"Grass",)"
              R"("rightSideGroundType":"RumbleStrip","skidFrontLeft":25.5,"skidFrontRight":510,"skidRearLeft":0,)"
              R"("skidRearRight":127.5,"flags":["FrontWheelDrive","RearWheelDrive","ShiftLight","AbsIsWorking",)"
              R"("EspIsWorking"],"smallVibration":0,"bigVibration":0,"steeringForce":0,"steeringDamping":0,)"
              R"("steeringSlip":0,"steeringBumpy":0,"steeringSquareWaveMagnitude":0,"steeringSquareWavePeriod":0,)"
              R"("timeFlying":0,"timeSinceLanding":10.25}})");
}

// Two pushes to one output, so the second also shows what is carried over between documents.
TEST_F(MotionDocument, WithRaceDataFeedbackAndModelRecords) {
    const MotionOutputRaceData race = MotionRig::Race();
    const VehicleFeedbackEffects feedback = MotionRig::Feedback();
    MotionDrivetrain drive;
    drive.wDiff = 1;
    drive.turbo_pressure = 0.5f;
    // Only this many wheels are written, so the document's wheel list has a single entry.
    drive.wheelCount = 1;
    drive.wheels[0].radius = 0.3f;
    drive.wheels[0].sa = -0.25f;
    MotionWheelInternals internals;
    internals.tc = 0.25f;
    internals.wheels[0].esp = 0.5f;
    internals.wheels[0].long_force[2] = 100;
    internals.wheels[0].staticMode = true;
    internals.torqueClutchSlip = 2;
    // The readout refers to these local records by pointer, so they have to live until the last
    // Write.
    vehicle.readout.drivetrain = &drive;
    vehicle.readout.internals = &internals;
    MotionOutputVehicleData data = vehicle.Data();
    data.race = &race;
    data.feedback = &feedback;
    // The boost of 1 is written as rocketBooster 100.
    data.boost = 1;
    // In the air, timeFlying counts from the first such push: 0 at time 10.25 and 0.25 at time
    // 10.5, while timeSinceLanding stays 0.
    data.airMode = true;
    EXPECT_EQ(Write(data),
              R"({"time":10.25,"paused":false,"time_after_resume":0,"telemetry":{"localCameraOffset":[-3,0,0],)"
              R"("localCenterOfMass":[0,-0.25,0.1],"localAngularVelocity":[0,0.5,0],"localLinearVelocity":[0,1,)"
              R"(20],"localAngularAcceleration_approximate":[0,0,0],"localLinearAcceleration_approximate":[0,0,)"
              R"(0],"xAxisGlobal":[0,0,-1],"yAxisGlobal":[0,1,0],"zAxisGlobal":[1,0,0],"positionGlobal":[1,2,10],)"
              R"("gasPedalPosition":50,"brakePedalPosition":100,"clutchPedalPosition":0,"gearNumber":3,)"
              R"("rpm":7000,"maxRpm":7500,"kmh":72,"downforceReduction":0,"rocketBooster":100,"steerAngle":0.1,)"
              R"("steerUser":-0.4,"steerMax":0.523599,"wheelBase":2.5,"leftSideGroundType":"Grass",)"
              R"("rightSideGroundType":"RumbleStrip","skidFrontLeft":25.5,"skidFrontRight":510,"skidRearLeft":0,)"
              R"("skidRearRight":127.5,"flags":["FrontWheelDrive","RearWheelDrive","ShiftLight","AbsIsWorking",)"
              R"("EspIsWorking","ClutchWarning","RaceDataValid"],"smallVibration":0.25,"bigVibration":0.75,)"
              R"("steeringForce":-50.7,"steeringDamping":30,"steeringSlip":300,"steeringBumpy":50,)"
              R"("steeringSquareWaveMagnitude":25,"steeringSquareWavePeriod":80.9,"position":1,)"
              R"("numCompetitors":1,"currentLap":2,"numLaps":3,"currentLapTime":12.3456,"bestLapTime":40.0004,)"
              R"("lastLapTime":41.5,"timeFlying":0,"timeSinceLanding":0},"internal":{"abs":0.2,"esp":0.75,)"
              R"("tc":0.25,"wDiff":1,"wDiffF":0,"wDiffR":0,"accel":0,"clutch":0,"wEngine":0,"steer_ang":0,)"
              R"("load":0,"turbo_pressure":0.5,"wheels":[{"radius":0.3,"cur_spring_len":0,"damper_speed":0,)"
              R"("brake_tor":0,"w":0,"roll_angle":0,"roll_tyre_angle":0,"trans_Torque":0,"longtitude_force":0,)"
              R"("longtitude_fric_force":0,"sr":0,"sa":-0.25,"w0":0,"wa":0,"groundDisplacement":0,)"
              R"("groundDiggable":0,"angularAcceleration":0,"align_mom":0,"camber":0,"esp":0.5,"pressure":0,)"
              R"("long_force":[0,0,100],"lat_force":[0,0,0],"vert_force":[0,0,0],"staticMode":true}],"torque":0,)"
              R"("blowoff":0,"fDiffM":0,"fDiffF":0,"fDiffR":0,"torqueEngine":0,"torqueEngine2":0,)"
              R"("torqueGearbox":0,"torqueDiff":0,"torqueClutchLimit":0,"torqueClutchSlip":2}})");

    // Without the wheel internals the wheels end after "sa" and the torques go.
    vehicle.readout.internals = nullptr;
    // data still points at the rig's readout, so clearing the pointer there is enough. Besides the
    // shorter wheels, ClutchWarning disappears, esp goes from 0.75 to 0.5 and tc from 0.25 to 0.5,
    // since the internals no longer supply them. time_after_resume is now 10.5 - 10.25 = 0.25.
    EXPECT_EQ(Write(data, 10.5),
              R"({"time":10.5,"paused":false,"time_after_resume":0.25,"telemetry":{"localCameraOffset":[-3,0,0],)"
              R"("localCenterOfMass":[0,-0.25,0.1],"localAngularVelocity":[0,0.5,0],"localLinearVelocity":[0,1,)"
              R"(20],"localAngularAcceleration_approximate":[0,0,0],"localLinearAcceleration_approximate":[0,0,)"
              R"(0],"xAxisGlobal":[0,0,-1],"yAxisGlobal":[0,1,0],"zAxisGlobal":[1,0,0],"positionGlobal":[1,2,10],)"
              R"("gasPedalPosition":50,"brakePedalPosition":100,"clutchPedalPosition":0,"gearNumber":3,)"
              R"("rpm":7000,"maxRpm":7500,"kmh":72,"downforceReduction":0,"rocketBooster":100,"steerAngle":0.1,)"
              R"("steerUser":-0.4,"steerMax":0.523599,"wheelBase":2.5,"leftSideGroundType":"Grass",)"
              R"("rightSideGroundType":"RumbleStrip","skidFrontLeft":25.5,"skidFrontRight":510,"skidRearLeft":0,)"
              R"("skidRearRight":127.5,"flags":["FrontWheelDrive","RearWheelDrive","ShiftLight","AbsIsWorking",)"
              R"("EspIsWorking","RaceDataValid"],"smallVibration":0.25,"bigVibration":0.75,"steeringForce":-50.7,)"
              R"("steeringDamping":30,"steeringSlip":300,"steeringBumpy":50,"steeringSquareWaveMagnitude":25,)"
              R"("steeringSquareWavePeriod":80.9,"position":1,"numCompetitors":1,"currentLap":2,"numLaps":3,)"
              R"("currentLapTime":12.3456,"bestLapTime":40.0004,"lastLapTime":41.5,"timeFlying":0.25,)"
              R"("timeSinceLanding":0},"internal":{"abs":0.2,"esp":0.5,"tc":0.5,"wDiff":1,"wDiffF":0,"wDiffR":0,)"
              R"("accel":0,"clutch":0,"wEngine":0,"steer_ang":0,"load":0,"turbo_pressure":0.5,)"
              R"("wheels":[{"radius":0.3,"cur_spring_len":0,"damper_speed":0,"brake_tor":0,"w":0,"roll_angle":0,)"
              R"("roll_tyre_angle":0,"trans_Torque":0,"longtitude_force":0,"longtitude_fric_force":0,"sr":0,)"
              R"("sa":-0.25}]}})");
}

}  // namespace
}  // namespace tavik::test
