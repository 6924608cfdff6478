// Edge shapes: the knob curves every shared edge of the cut map is drawn
// with, how a curve is fitted to an edge, the fit test of the artistic cut
// and the pixel profiles that short grid edges are copied from.
//
// Everything one cut needs lives in a TShapeState that the cutter owns and
// passes along; random values come from the game's generator, one draw per
// choice in a fixed order, so a seed always gives the same cut.
#pragma once

#include <cstdint>
#include <string>

#include "base/message.h"
#include "base/mybmp.h"
#include "cutting/cutjob.h"
struct JIG_P;

inline constexpr int32_t SHAPE_MAX_POINTS = 40;
inline constexpr int32_t SHAPE_TABLE_SIZE = 16;
inline constexpr int32_t ARTISTIC_SHAPE_COUNT = 16;
inline constexpr int32_t GRID_SHAPE_COUNT = 6;

struct TShapePoint {
    float x = 0;
    float y = 0;
};

// One knob shape in shape units (y grows downward). The curve is a chain of
// cubic Bezier segments: point 0 starts it, each segment adds two control
// points and an on-curve point. It runs from (0, baseline) to
// (width, baseline); the part above the baseline is the knob side.
struct SHAPE_P {
    TShapePoint points[SHAPE_MAX_POINTS];
    int32_t byteCount = 0; // pointCount * 8
    int32_t pointCount = 0;
    int32_t baseline = 0; // round(y of point 0)
    int32_t width = 0;    // round(x of the last point)
    int32_t up = 0;       // baseline - smallest on-curve y + 1
    int32_t down = 0;     // largest on-curve y - baseline + 1
};

enum TShapeSet : int32_t {
    SHAPES_ARTISTIC = 0, // 16 shapes, for shape styles 0..3
    SHAPES_GRID = 1,     // 6 shapes, for shape styles 4..6
};

// The knob profile image: six 22-row bands (one per grid shape), each with
// a cell for every edge length 20..48; four marker pixels name its colours.
inline constexpr int32_t PROFILE_IMAGE_W = 1015;
inline constexpr int32_t PROFILE_IMAGE_H = 132;
inline constexpr int32_t PROFILE_BAND_H = 22;
inline constexpr int32_t PROFILE_FAMILIES = 6;
inline constexpr int32_t PROFILE_MIN_LEN = 20;
inline constexpr int32_t PROFILE_MAX_LEN = 48;
inline constexpr int32_t PROFILE_COUNT = PROFILE_MAX_LEN - PROFILE_MIN_LEN + 1;
inline constexpr int32_t PROFILE_PROBE_X = 4;          // colours at (4, 5..8):
inline constexpr int32_t PROFILE_PROBE_BACKGROUND = 5; // background,
inline constexpr int32_t PROFILE_PROBE_OUTER = 6;      // outer line,
inline constexpr int32_t PROFILE_PROBE_INNER = 7;      // inner line,
inline constexpr int32_t PROFILE_PROBE_MARKER = 8;     // end-of-outline marker
inline constexpr const char* KNOB_PROFILES_FILE = "knob-profiles.png";

// First column of the cell for edge length 20 + i.
constexpr int32_t ProfileCellLeft(int32_t i)
{
    return 21 * i + i * (i - 1) / 2;
}

// A curve as evaluated for drawing: every segment's points in evaluation
// order (a segment runs from its last on-curve point back to its first).
inline constexpr int32_t BEZIER_MAX_STEPS = 150;
inline constexpr int32_t CURVE_MAX_SEGMENTS = (SHAPE_MAX_POINTS - 1) / 3;
inline constexpr int32_t CURVE_MAX_POINTS = CURVE_MAX_SEGMENTS * (BEZIER_MAX_STEPS + 1);

struct TCurve {
    TPoint points[CURVE_MAX_POINTS];
    int32_t segmentStart[CURVE_MAX_SEGMENTS + 1]; // segment k: [start[k], start[k + 1])
    int32_t segmentCount = 0;
    int32_t pointCount = 0;
};

// Everything one cut keeps about shapes. Fill with LoadShapes, SetShapeLists
// and (for profiles) MeasureProfiles before drawing.
struct TShapeState {
    SHAPE_P Shapes[SHAPE_TABLE_SIZE];
    TShapePoint mirrored[SHAPE_TABLE_SIZE][SHAPE_MAX_POINTS]; // traversed backwards, x reflected
    int32_t shapeCount = 0;

    int32_t primary[SHAPE_TABLE_SIZE] = {};
    int32_t primaryCount = 0;
    int32_t fallback[SHAPE_TABLE_SIZE] = {};
    int32_t fallbackCount = 0;

    // Knob profiles (grid cut): the image is owned elsewhere and must outlive
    // the cut. Without a usable image every grid edge is drawn as a curve.
    const TMyBmp* profiles = nullptr;
    bool profilesReady = false;
    int32_t kh[PROFILE_COUNT] = {}; // knob height above the end points, per length
    int32_t profileBackground = 0;
    int32_t profileOuter = 0;
    int32_t profileInner = 0;
    int32_t profileMarker = 0;

    // Scratch space of the drawing functions, kept here so that drawing
    // thousands of knobs allocates nothing.
    TShapePoint placed[SHAPE_MAX_POINTS];
    TCurve curve;
};

// Copies a shape set into the table and computes the derived fields.
void LoadShapes(TShapeState& st, TShapeSet set);

// Resets the lists (primary 0..15, no fallback) and sets them for a shape
// style; the artistic styles choose their primary list per edge.
void SetShapeLists(TShapeState& st, int32_t style);

// Reads <resourceDir>/knob-profiles.png. False (out emptied, error set when
// given) when the file is missing, undecodable or not 1015 x 132.
bool LoadKnobProfiles(const std::string& resourceDir, TMyBmp& out, TMessage* error = nullptr);

// Reads the colours and the knob heights kh[0..28] from st.profiles. Leaves
// profilesReady false (and kh zero) when the image is missing or has the
// wrong size.
void MeasureProfiles(TShapeState& st);

// ---------------------------------------------------------------- grid cut

struct TShapePick {
    int32_t shape = 0;
    int32_t mirror = 0;
    const TShapePoint* points = nullptr; // the shape's points, mirrored when mirror is 1
};

// shape = primary[random(count)], then mirror = random(2).
TShapePick PickShape(const TCutJob& job, TShapeState& st);

// Draws one grid edge between two corner points into the cut map, with the
// knob on the given side (1: up for a horizontal edge, right for a vertical
// one). Uses job.CurJigP (MarginS, picture size) and two random values.
void DrawGridEdge(const TCutJob& job, TShapeState& st, TMyBmp& map, int32_t side, TPoint first,
                  int32_t colour, TPoint second);

// ------------------------------------------------------------ artistic cut

// One edge as DrawKnob sees it: whole-pixel end points, the two piece
// centres and each centre's distance from the line through the end points.
struct TKnobEdge {
    TPoint a;
    TPoint b;
    TPoint ownCentre;
    TPoint neighbourCentre;
    double ownDistance = 0;
    double neighbourDistance = 0;
};

// Fits the shape to the edge (flattened to stay clear of both centres, tip
// kept inside the picture), runs KnobFits and, when it fits, draws it in the
// colour. box (when given) receives the curve's bounds. Which centre the knob
// reaches toward follows from where the own centre lies. A centre at
// distance 0 leaves no room for any knob: the knob does not fit.
bool DrawKnob(const JIG_P& jig, TShapeState& st, TMyBmp& map, int32_t side, int32_t shape,
              int32_t mirror, const TKnobEdge& edge, int32_t colour, TMyRect* box);

// The collision test of a curve against the lines already in the cut map:
// every point must lie in the jigsaw area, no step may run through a centre,
// and the point and its clearance rays must find white pixels; points and
// pixels near the edge's end points are exempt. box (when given) receives
// the bounds of the points tested so far.
bool KnobFits(const JIG_P& jig, const TMyBmp& map, const TCurve& curve, TPoint ownCentre,
              TPoint neighbourCentre, int32_t clearance, TPoint a, TPoint b, TMyRect* box);

// An edge of a Voronoi cell, as the artistic cutter stores it.
struct TArtisticEdge {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // upper end point first
    double length = 0;
    int32_t side = 0;
    TPoint ownCentre;
    TPoint neighbourCentre;
    double ownDistance = 0;
    double neighbourDistance = 0;
};

struct TKnobResult {
    bool drawn = false;
    int32_t shape = -1; // of the knob drawn
    int32_t mirror = 0;
    int32_t side = 0;
    int32_t tries = 0; // DrawKnob calls made
    TMyRect box;       // bounds of the knob drawn
};

// The per-edge primary list of the artistic styles (jig.ShapeStyle).
void SetEdgeShapeList(const JIG_P& jig, TShapeState& st, const TArtisticEdge& edge);

// Chooses a shape for the edge and draws the first variant that fits:
// primary shape, then the fallback list; four side/mirror variants each
// (one in style 1). Not drawn: the caller draws a straight line.
TKnobResult DrawArtisticKnob(const TCutJob& job, TShapeState& st, TMyBmp& map,
                             const TArtisticEdge& edge, int32_t colour);

// Distance of (px, py) from the line through (x1, y1) and (x2, y2); the
// distance to (x1, y1) when the two points coincide.
double PointLineDistance(double x1, double y1, double x2, double y2, double px, double py);

// ----------------------------------------------------------------- curves

// Evaluates the curve as DrawBezier does: per segment, steps = round(chord
// / 3) limited to 1..150, points at t = j / steps in single precision,
// rounded to whole pixels.
void EvaluateBezier(const TShapePoint* points, int32_t count, TCurve& out);

// Each segment's points as one polyline, every line without its last pixel
// (so the curve's very first point stays unpainted), clipped to the bitmap.
void DrawCurve(TMyBmp& map, const TCurve& curve, int32_t colour);

// EvaluateBezier + DrawCurve without a curve buffer.
void DrawBezier(TMyBmp& map, const TShapePoint* points, int32_t count, int32_t colour);

// One pen stroke: from (x0, y0) to (x1, y1), start pixel included, end pixel
// not; only pixels inside the bitmap are set.
void PenLine(TMyBmp& map, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour);
