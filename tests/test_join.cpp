#include <gtest/gtest.h>
#include "tests/field_fixture.h"
#include "play/mouse.h"
#include "play/join.h"
TEST(DExplore, Basics) {
    for (int border = 0; border < 2; ++border) {
    TGame g; TFakeFrontEnd fe; TFieldGameSpec s; s.border = border; s.rotate = true;
    ASSERT_TRUE(MakeFieldGame(g, s, &fe));
    int n = PieceCount(g);
    int maxW=0,maxH=0;
    for (int i=0;i<n;++i){maxW=std::max(maxW,g.Pieces[i].curW);maxH=std::max(maxH,g.Pieces[i].curH);}
    printf("n=%d total=%d TileS=%d Margin=%d StuckS=%d maxW=%d maxH=%d SideW=%d SideH=%d JigsL=%d T=%d R=%d B=%d frame=%d\n", n, g.CurJigP.TotalTileNum, g.CurJigP.TileS, g.CurJigP.MarginS, g.CurJigP.StuckS, maxW, maxH, g.Field.SideW, g.Field.SideH, g.CurJigP.JigsL, g.CurJigP.JigsT, g.CurJigP.JigsR, g.CurJigP.JigsB, FramePiece(g));
    printf("side0 client %d %d %d %d extent %d %d bars %d %d cur=%d loaded=%d ready=%d\n", g.Field.win[0].client.Left, g.Field.win[0].client.Top, g.Field.win[0].client.Width, g.Field.win[0].client.Height, g.Field.win[0].extentW, g.Field.win[0].extentH, g.Field.win[0].hBarShown, g.Field.win[0].vBarShown, g.Field.current, g.Files.bJigLoaded, g.bMainReady);
    if (FramePiece(g)>=0){auto&t=g.Pieces[FramePiece(g)]; printf("frame %d %d %d %d pos %d %d cur %d %d\n", t.pieceLeft,t.pieceTop,t.pieceWidth,t.pieceHeight,t.x,t.y,t.curW,t.curH);}
    auto&t=g.Pieces[0]; printf("p0 %d %d %d %d nb %d %d %d %d %d %d %d %d %d\n", t.pieceLeft,t.pieceTop,t.pieceWidth,t.pieceHeight,t.neighbours[0],t.neighbours[1],t.neighbours[2],t.neighbours[3],t.neighbours[4],t.neighbours[5],t.neighbours[6],t.neighbours[7],t.neighbours[8]);
    int fx, fy; ASSERT_TRUE(PointOnPiece(g, 3, fx, fy));
    EXPECT_EQ(HitPiece(g, fx, fy), 3);
    int x0 = PieceFieldX(g,3), y0 = PieceFieldY(g,3);
    FieldMouseDown(g, MB_LEFT, SS_LEFT, fx, fy, false);
    EXPECT_EQ(g.Field.dragState, DRAG_PIECES);
    FieldMouseMove(g, SS_LEFT, fx+5, fy+7);
    FieldMouseUp(g, MB_LEFT, 0, fx+5, fy+7);
    printf("moved %d %d\n", PieceFieldX(g,3)-x0, PieceFieldY(g,3)-y0);
    }
}
