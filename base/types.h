// Records shared by every part of the game: jigsaw parameters, pieces,
// paths, recent files and the options kept with the settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* PRODUCT_TITLE = "Velor Jigsaw Holvane";

// Parameters of one jigsaw. Saved games store this record byte for byte
// (little-endian), so the layout is fixed at 120 bytes.
struct JIG_P {
    int32_t GameSeed = 0;
    int32_t MaskS = 0;
    int32_t TileS = 0;
    int32_t MarginS = 0;
    int32_t StuckS = 0;
    int32_t TilePX = 0;
    int32_t TilePY = 0;
    int32_t TileNum = 0;
    int32_t PicPX = 0;
    int32_t PicPY = 0;
    int32_t FigNum = 0;
    int32_t TotalTileNum = 0;
    int32_t ImageW = 0;
    int32_t ImageH = 0;
    int32_t FitW = 0;
    int32_t FitH = 0;
    int32_t JigsL = 0;
    int32_t JigsT = 0;
    int32_t JigsR = 0;
    int32_t JigsB = 0;
    int32_t Level = 0;
    uint8_t Rotate = 0;
    uint8_t BorderStyle = 0;
    uint8_t ShapeStyle = 0;
    uint8_t SpreadOut = 0;
    uint8_t FitToScreen = 0;
    uint8_t align[3] = {0, 0, 0};
    int32_t SideNum = 0;
    int32_t SideInd = 0;
    int32_t JigCode = 0;
    int32_t reserved[2] = {0, 0};
    // One-based in the file format: SideOfs[0] is picture 1's offset, i.e. the
    // first block after the thumbnail block of the file last read.
    int32_t SideOfs[2] = {0, 0};
};
static_assert(sizeof(JIG_P) == 120);
static_assert(offsetof(JIG_P, Level) == 80);
static_assert(offsetof(JIG_P, Rotate) == 84);
static_assert(offsetof(JIG_P, FitToScreen) == 88);
static_assert(offsetof(JIG_P, SideNum) == 92);
static_assert(offsetof(JIG_P, SideOfs) == 112);

// Window ids of the play field.
enum : uint8_t {
    MW_SIDE0 = 0,
    MW_SIDE1 = 1,
    MW_POCKET0 = 2,
    MW_POCKET1 = 3,
    MW_POCKET2 = 4,
    MW_POCKET3 = 5,
    MW_THUMB = 6,
};

// One piece. Saved games store it byte for byte: 112 bytes, fixed offsets.
struct TILE_P {
    int32_t x = 0; // content coordinates of the piece rectangle in its window
    int32_t y = 0;
    int32_t group = 0; // Jig number, also the stacking rank
    uint8_t window = 0;
    uint8_t rotation = 0; // quarter turns clockwise
    bool selected = false;
    uint8_t reserved1 = 0;
    int32_t cellX = 0; // grid cell, picture coordinates
    int32_t cellY = 0;
    int32_t cellW = 0;
    int32_t cellH = 0;
    int32_t pieceLeft = 0; // piece rectangle in the unrotated picture
    int32_t pieceTop = 0;
    int32_t pieceWidth = 0;
    int32_t pieceHeight = 0;
    int32_t srcX = 0; // piece rectangle in the current rotation
    int32_t srcY = 0;
    int32_t curW = 0;
    int32_t curH = 0;
    // The grid cutter's cell edges; once the looks are built the first two
    // hold the wood slot and its bit instead.
    union {
        int32_t cellLeft = 0;
        int32_t woodSlot;
    };
    union {
        int32_t cellTop = 0;
        int32_t woodBit;
    };
    int32_t cellRight = 0;
    int32_t cellBottom = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    bool figure = false;
    uint8_t reserved2 = 0;
    int16_t neighbours[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t regionCode = 0;
    uint8_t codeBit = 0;
    uint8_t reserved3[2] = {0, 0};
};
static_assert(sizeof(TILE_P) == 112);
static_assert(offsetof(TILE_P, cellX) == 16);
static_assert(offsetof(TILE_P, cellLeft) == 64);
static_assert(offsetof(TILE_P, figure) == 88);
static_assert(offsetof(TILE_P, neighbours) == 90);
static_assert(offsetof(TILE_P, regionCode) == 108);

// One entry of the drawing order: pieces sorted by group.
struct ORDER_P {
    int32_t group = 0;
    int32_t index = 0;
};

// Every path the game uses. Folder values end with the path separator.
struct FILE_NAMES {
    std::string sJig;
    std::string sSolve;
    std::string sJigName;
    std::string sSolveJigName;
    std::string sJigExt = ".vlr";
    std::string sSolveExt = ".sv1";
    bool bJigLoaded = false;
    std::string sExeDir;
    std::string sTempBmp;
    std::string sIniFile;
    std::string sTempSolve;
    std::string sAutoSave;
    std::string sDocsDir;
    std::string sMakerDir;
    std::string sUserDir;
    std::string sAppDataDir;
    std::string sPicturesDir;
    std::string sTempDir;
    std::string sJigListTxt;
    std::string sThumbJpg;
    std::string sHeaderTxt;
    std::string sDnUrl;
    std::string sDnFile;
    // The first jigsaw the last visit of the download dialog installed
    // (folder + name), empty when none.
    std::string sFirstDnJig;
    std::string sThumbDir;
    std::vector<std::string> DistJigList;
    int32_t DistJigNum = 0;
    std::vector<std::string> JigList;
    int32_t JigListNum = 0;
    std::string sJigDir;
    std::string sUserJigDir;
    std::string sJigDir2;
    std::string sSolveDir;
    std::string sPicDat;
    std::string sTempEmf;
    std::string sLangDir;
    std::string sReportFile;
    std::string sHelpFile;
    std::string sBkgDir;
    bool bFirstRun = false;
};

// A recent file: full path and the name shown in the menu.
struct LAST_FILE {
    std::string sPath;
    std::string sName;
};

// Look and download options kept with the settings.
struct OPT_P {
    uint8_t EmbossStyle = 1;
    uint8_t WoodStyle = 2;
    int32_t WoodLen = 5; // band width in pixels: 0, 3 for wood, 5 for shadows
    int32_t WoodColor = 0x49687A;
    int32_t iStuckKoef = 12;
    std::string ThumbPath; // test-panel values, never stored
    std::string SiteJigsawsDir = "velor/jigsaws_holvane/";
    std::string sDnSrc;
    uint8_t bUseSecure = 0;
    int32_t iSecureMethodInd = 5;
};

// Mouse play scheme: which button and shift state turn and move pieces.
// Button: 0 left, 1 right, 2 middle. Shift bits: 1 Shift, 2 Alt, 4 Ctrl,
// 8 left, 16 right, 32 middle button, 64 double click.
struct PLAY_SCHEME {
    uint8_t RotCW_Button = 1;
    uint8_t RotCW_Shift = 4;
    uint8_t RotCCW_Button = 0;
    uint8_t RotCCW_Shift = 4;
    uint8_t MoveOW_Button = 1;
    uint8_t MoveOW_Shift = 0;
    bool bSingleWin = false;
    bool bClickToDrag = false;
};

inline constexpr int32_t DEFAULT_BKG = 0x989898;
