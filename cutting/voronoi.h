// Voronoi cells of the artistic cut: one random site per grid cell, the cells
// of the Voronoi diagram of these sites clipped to the jigsaw area, two
// relaxation passes, a copy of the result and the per-attempt edge lists.
//
// All working state lives in one TVoronoi that the artistic cutter owns for
// the length of a cut. Random values are drawn through job.Rnd only, in a fixed
// order: the same seed gives the same cells.
#pragma once

#include <cstdint>
#include <vector>

#include "base/types.h"
#include "cutting/cutjob.h"

// A cell keeps at most this many polygon edges and Delaunay triangles. More
// fails the build (VOR_CELL_OVERFLOW) rather than growing the lists, so the
// stored records keep their fixed size.
inline constexpr int32_t MAX_CELL_EDGES = 20;
inline constexpr int32_t MAX_CELL_TRIANGLES = 20;
// At most this many neighbours fit the piece record.
inline constexpr int32_t MAX_PIECE_NEIGHBOURS = 9;

// One edge of a cell's polygon.
struct EDGE_P {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // upper point first
    // The edge's line cut to the jigsaw area (figure style); the unrounded end
    // points otherwise.
    double lineX1 = 0, lineY1 = 0, lineX2 = 0, lineY2 = 0;
    int16_t neighbour = -1; // cell on the other side, -1 for the border
    double length = 0;
    // Slot of the same edge in the neighbour's list, -1 for none. Slots are
    // fixed once PrepareCells has sorted the lists.
    int16_t twin = -1;
    uint8_t side = 0;  // knob side bit
    uint8_t valid = 0; // takes part in the cut
    uint8_t bent = 0;  // moved to meet a figure piece
    int16_t figureA = -1, figureB = -1;
};

// One Delaunay triangle as recorded by one of its corners.
struct TRIANGLE_P {
    int32_t siteA = -1, siteB = -1; // the two other corners
    double cx = 0, cy = 0;          // circumcentre
    // This corner's triangles that share siteA / siteB; -1 on the outer hull.
    int32_t linkA = -1, linkB = -1;
};

struct SITE_P {
    int32_t x = 0, y = 0;
    double centreX = 0, centreY = 0; // mean of all edge end points
    EDGE_P edges[MAX_CELL_EDGES];
    int32_t edgeCount = 0;
    TRIANGLE_P triangles[MAX_CELL_TRIANGLES];
    int32_t triangleCount = 0;
    int32_t cell = 0; // piece index
};

// One edge of the Delaunay triangulation while it is being built.
struct DELAUNAY_EDGE {
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    int32_t a = 0, b = 0; // site indices, a < b
    int32_t sign = 0;     // orientation sign of the side still to search
};

// What PrepareCells restores before every cutting attempt.
struct CELL_COPY {
    struct EDGE {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        int16_t neighbour = -1;
    };
    double centreX = 0, centreY = 0;
    int32_t edgeCount = 0;
    EDGE edges[MAX_CELL_EDGES];
};

enum TVorFailure : int32_t {
    VOR_OK = 0,
    VOR_NO_FIRST_EDGE,  // fewer than two sites, or all on one line ("Finding first edge failed!")
    VOR_CELL_OVERFLOW,  // a cell would need more than 20 edges or triangles
    VOR_BAD_PARAMETERS, // no jigsaw area, no pieces laid out, or sites outside the area
};

// A site as the bucket grid holds it: its coordinates beside its index keep
// the search within a few cache lines.
struct TBucketSite {
    int32_t x = 0, y = 0, index = 0;
};

// A candidate of one search: the cosine of its angle, its index and place.
struct TNear {
    double r = 0;
    int32_t index = 0, x = 0, y = 0;
};

// How BuildCells finds its edges: both give identical cells; the reference
// is the plain search (quadratic, cubic for the first edge), kept to check the
// fast one against.
enum class TVorSearch { Fast, Reference };

struct TVoronoi {
    std::vector<SITE_P> Sites;
    std::vector<DELAUNAY_EDGE> Edges;
    std::vector<CELL_COPY> Copy;
    TVorFailure Failure = VOR_OK;
    TVorSearch Search = TVorSearch::Fast;
    // Cells of the last build closed by the general border rule because the
    // corner and side rules left them open or closed them on the wrong side:
    // a cell that reaches the border in two places (now and then in any grid),
    // strips of one row or column, two cells. For tests and diagnostics.
    int32_t GeneralClosings = 0;

    // Bucket grid over the sites, rebuilt by every build (fast search only).
    int32_t bucketSize = 1;
    int32_t bucketX0 = 0, bucketY0 = 0, bucketsX = 0, bucketsY = 0;
    std::vector<int32_t> bucketStart;     // bucketsX * bucketsY + 1 offsets into bucketItems
    std::vector<TBucketSite> bucketItems; // ascending index within a bucket
    std::vector<TNear> nearScratch;       // candidates of one search
};

// One site per grid cell of job.CurJigP (cells from LayoutCells, pieces
// 0..TileNum-1), drawn strictly inside the jigsaw area and never within 2 px
// in both axes of the nearby earlier sites. False when the cells cannot hold
// such sites (a cell with no column or row strictly inside the area).
bool PlaceSites(const TCutJob& job, TVoronoi& v);

// Triangulates v.Sites, builds every cell clipped to job.CurJigP's jigsaw area,
// closes it along the border and computes its centre. One site gives the
// whole area, two sites the two halves on either side of their bisector.
//
// Beyond the plain rules, so that every cell comes out closed and the cells
// tile the area: the bisector from a hull triangle's circumcentre that lies
// outside the area still gives the part of it inside the area; a segment
// whose clipped rest passes outside a corner is dropped; a cell that the
// corner and side rules leave open (or close through the wrong corner) is
// closed along the border between its open ends; a site without triangles (a
// repeated site) keeps no edges and its own place as centre.
//
// False with v.Failure set when it fails; the cells then have no edges.
// VOR_NO_FIRST_EDGE (fewer than two distinct sites, all on one line, or no
// hull edge free of a third site) also shows "Finding first edge failed!".
// VOR_CELL_OVERFLOW (a cell needs more than 20 triangles or edges) and
// VOR_BAD_PARAMETERS show nothing: the caller treats them like any failed
// attempt.
bool BuildCells(const TCutJob& job, TVoronoi& v);

// Every cell becomes the rectangle of its grid cell (job.Pieces cellX..cellH),
// with a straight shared edge to each grid neighbour: the cells to cut when
// no Voronoi build succeeds.
void GridCells(const TCutJob& job, TVoronoi& v);

// Two passes of moving every site to its rounded centre and building again,
// then the copy is taken. A pass that fails (a strip of one row can relax onto
// one line) keeps the cells of the last good build, silently, and ends the
// relaxation; v.Failure tells why. With no good build at all (BuildCells
// failed before) the grid cells are used and the result is false. The copy is
// usable in every case.
bool RelaxCells(const TCutJob& job, TVoronoi& v);

// Takes the copy of the current cells (part of RelaxCells).
void CopyCells(TVoronoi& v);

// Start of every cutting attempt: restores the cells from the copy with whole
// pixel end points, sorts each cell's edges longest first, pairs the twins
// and fills pieceLeft..pieceHeight, centreX, centreY and neighbours of
// job.Pieces[0..n-1]; for shape style 3 also the edges' supporting lines. A cell
// without an edge longer than 1 keeps the piece rectangle of its layout.
// False (nothing changed) when the copy does not match the pieces.
bool PrepareCells(const TCutJob& job, TVoronoi& v);

// The line through (ax, ay) and (bx, by) cut to the jigsaw area, stored in
// e.lineX1..lineY2 with the first point on the (ax, ay) side. A zero-length
// edge or a line that misses the area keeps the two points themselves.
void CalcSupportLine(EDGE_P& e, const JIG_P& p, double ax, double ay, double bx, double by);

// The same edge as recorded by the neighbour, or null.
EDGE_P* TwinOf(TVoronoi& v, const EDGE_P& e);
