/*
 * Turns the results of a run into text and leaves the writing to the caller. FormatReport lays the
 * summary out as JSON and has DescribeTimings reduce the samples to a few statistics for each
 * timing. FormatTimings keeps the same samples whole, one CSV row a frame, and FormatGrains writes
 * one row a grain. Both timing outputs take their phase names from PhaseName, so a phase can be
 * matched between them.
 */
#include "app/RunReport.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace app {

namespace {

nlohmann::json Describe(const TimingSummary& timing) {
    return {{"mean", timing.Mean},
            {"p50", timing.P50},
            {"p95", timing.P95},
            {"p99", timing.P99},
            {"max", timing.Max}};
}

// Turns rows into columns: a sample holds every timing of one frame, while Summarize takes one
// timing over all frames. Two samples with 1.0 and 3.0 in PhaseMs[0] give the list {1.0, 3.0} for
// phase 0. Without samples the keys stay and Summarize gets empty lists.
nlohmann::json DescribeTimings(const std::vector<FrameSample>& samples) {
    nlohmann::json timings = nlohmann::json::object();
    for (int phase = 0; phase < FRAME_PHASE_COUNT; ++phase) {
        std::vector<double> values;
        values.reserve(samples.size());
        for (const FrameSample& sample : samples) {
            values.push_back(sample.PhaseMs[static_cast<size_t>(phase)]);
        }
        timings[std::string(PhaseName(static_cast<FramePhase>(phase)))] =
            Describe(Summarize(std::move(values)));
    }
    // The pointer to member picks which time to collect, so the four times outside PhaseMs share
    // one loop.
    const auto describe = [&samples](double FrameSample::*field) {
        std::vector<double> values;
        values.reserve(samples.size());
        for (const FrameSample& sample : samples) {
            values.push_back(sample.*field);
        }
        return Describe(Summarize(std::move(values)));
    };
    // These keys share the object with the phases, so a phase of the same name would be
    // overwritten here.
    timings["frame"] = describe(&FrameSample::FrameMs);
    timings["wait"] = describe(&FrameSample::WaitMs);
    timings["present"] = describe(&FrameSample::PresentMs);
    timings["interval"] = describe(&FrameSample::IntervalMs);
    return timings;
}

// The same keys serve every moment of the run, so before_load and after_close can be compared
// entry by entry.
nlohmann::json Describe(const LiveObjects& live) {
    return {{"entities", live.Entities},
            {"physics_bodies", live.PhysicsBodies},
            {"bullet_allocations", live.BulletAllocations},
            {"gl_objects", live.GlObjects},
            {"gl_textures", live.GlTextures},
            {"textures", live.Textures},
            {"subscriptions", live.Subscriptions}};
}

} // namespace

std::string FormatReport(const RunSummary& summary, const std::vector<FrameSample>& samples) {
    // nlohmann::json reads a list of pairs that start with a string as an object, and sorts its
    // keys: color_index is printed first, whatever the order here. Floats are widened to double,
    // so a dt of 0.1f prints as 0.10000000149011612. An empty sound device or pacing becomes null,
    // which tells "none" from a value; the explicit json on both arms gives the conditional one
    // type.
    const nlohmann::json report = {
        {"frames", summary.Frames},
        {"dt", summary.DeltaTime},
        {"seed", summary.Seed},
        {"threads", summary.Threads},
        {"scene", summary.Scene},
        {"stage_index", summary.StageIndex},
        {"stage_name", summary.StageName},
        {"color_index", summary.ColorIndex},
        {"end", summary.End},
        {"end_interp", summary.EndInterp},
        {"coverage", summary.Coverage},
        {"grains",
         {{"made", summary.Grains.Made},
          {"alive", summary.Grains.Alive},
          {"stuck", summary.Grains.Stuck},
          {"destroyed", summary.Grains.Destroyed},
          {"undone", summary.Grains.Undone}}},
        {"paused_frames", summary.PausedFrames},
        {"input_events",
         {{"delivered", summary.EventsDelivered}, {"undelivered", summary.EventsUndelivered}}},
        {"timings_ms", DescribeTimings(samples)},
        {"live_objects",
         {{"before_load", Describe(summary.BeforeLoad)},
          {"after_load", Describe(summary.AfterLoad)},
          {"after_warmup", Describe(summary.AfterWarmup)},
          {"last_frame", Describe(summary.LastFrame)},
          {"after_close", Describe(summary.AfterClose)}}},
        {"resident_kb",
         {{"warmup_frames", summary.Resident.WarmupFrames},
          {"start", summary.Resident.StartKb},
          {"after_warmup", summary.Resident.AfterWarmupKb},
          {"max_after_warmup", summary.Resident.MaxAfterWarmupKb},
          {"end", summary.Resident.EndKb}}},
        {"sound",
         {{"device", summary.SoundDevice.empty() ? nlohmann::json(nullptr)
                                                 : nlohmann::json(summary.SoundDevice)},
          {"muted", summary.Muted}}},
        {"window", summary.Window.Pacing.empty()
                       ? nlohmann::json(nullptr)
                       : nlohmann::json{{"pacing", summary.Window.Pacing},
                                        {"refresh_rate", summary.Window.RefreshRate},
                                        {"sleeps", summary.Window.Sleeps},
                                        {"slept_seconds", summary.Window.SleptSeconds}}},
    };
    // dump indents by two spaces and throws if a string is not valid UTF-8.
    return report.dump(2) + "\n";
}

std::string FormatTimings(const std::vector<FrameSample>& samples) {
    std::string csv = "frame,alive,stuck,awake";
    // The header's phase columns must match the values below in order and number: this loop counts
    // to FRAME_PHASE_COUNT, the row loop runs over the whole of PhaseMs.
    for (int phase = 0; phase < FRAME_PHASE_COUNT; ++phase) {
        csv += fmt::format(",{}_ms", PhaseName(static_cast<FramePhase>(phase)));
    }
    csv += ",frame_ms,wait_ms,present_ms,interval_ms\n";
    for (const FrameSample& sample : samples) {
        csv += fmt::format("{},{},{},{}", sample.Frame, sample.Alive, sample.Stuck, sample.Awake);
        for (const double ms : sample.PhaseMs) {
            csv += fmt::format(",{:.4f}", ms);
        }
        csv += fmt::format(",{:.4f},{:.4f},{:.4f},{:.4f}\n", sample.FrameMs, sample.WaitMs,
                           sample.PresentMs, sample.IntervalMs);
    }
    return csv;
}

// The header and the format string must change together: both have 13 columns, with the rotation's
// w before x, y and z. Six decimals turn 0.1234567 into 0.123457. Without grains only the header
// is returned.
std::string FormatGrains(const std::vector<GrainRow>& grains) {
    std::string csv = "entity,stuck,color_index,world_x,world_y,world_z,local_x,local_y,local_z,"
                      "world_qw,world_qx,world_qy,world_qz\n";
    for (const GrainRow& grain : grains) {
        const glm::quat& q = grain.Rotation;
        csv += fmt::format(
            "{},{},{},{:.6f},{:.6f},{:.6f},{:.6f},{:.6f},{:.6f},{:.6f},{:.6f},{:.6f},"
            "{:.6f}\n",
            grain.Entity, grain.Stuck ? 1 : 0, grain.ColorIndex, grain.World.x, grain.World.y,
            grain.World.z, grain.Local.x, grain.Local.y, grain.Local.z, q.w, q.x, q.y, q.z);
    }
    return csv;
}

} // namespace app
