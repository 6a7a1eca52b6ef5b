/*
 * Checks the readers that fill enemyKinds and magicKinds from comma-separated text files. Each
 * reading test first points the game at a fixture directory with UseData, then calls
 * ReadEnemyKinds or ReadMagicKinds and looks at the global rows they left. The fixtures cover
 * well-formed rows, missing files and malformed fields; the last test checks the row lookups,
 * which need no file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game_test.h"
#include "world/world.h"

namespace {

using TablesTest = GameTest;

TEST_F(TablesTest, ReadsRowsWithAndWithoutSpacesAfterCommas) {
  UseData("tables/good");
  ASSERT_EQ(ReadEnemyKinds(), 0);
  const ObjectDef& k1 = enemyKinds[1];
  EXPECT_STREQ(k1.imagePath, "graph\\e1.png");  // the line break before it is skipped
  EXPECT_EQ(k1.hitPoints, 5);
  EXPECT_EQ(k1.power, 3);
  EXPECT_FLOAT_EQ(k1.speed, 1.5f);
  EXPECT_EQ(k1.hitLeft, -20);
  EXPECT_EQ(k1.hitRight, 20);
  EXPECT_EQ(k1.hitTop, -22);
  EXPECT_EQ(k1.hitBottom, 24);
  EXPECT_EQ(k1.cellWidth, 48);
  EXPECT_EQ(k1.cellHeight, 48);
  EXPECT_EQ(k1.movePattern, 1);
  EXPECT_EQ(k1.firePattern, 2);
  EXPECT_EQ(k1.shotMagic, 4);
  EXPECT_EQ(enemyKinds[2].movePattern, 4);
  EXPECT_EQ(enemyKinds[2].shotMagic, 1);

  ASSERT_EQ(ReadMagicKinds(), 0);
  EXPECT_EQ(magicKinds[2].power, 5);
  EXPECT_FLOAT_EQ(magicKinds[2].speed, 7.0f);
  EXPECT_EQ(magicKinds[2].hitBottom, 8);
}

TEST_F(TablesTest, CutsEachRowIntoFourCellsAndRowsPastTheFileStayEmpty) {
  UseData("tables/good");
  ReadEnemyKinds();
  ReadMagicKinds();
  for (int c = 0; c < 4; c++) {
    // A loaded cell has a handle above 0; -1 marks a cell without a picture, whether its image or
    // its whole row is missing.
    EXPECT_GT(enemyKinds[1].cellImages[c], 0);
    EXPECT_EQ(enemyKinds[2].cellImages[c], -1);  // its image is missing
    EXPECT_EQ(enemyKinds[3].cellImages[c], -1);  // past the end of the file
    EXPECT_GT(magicKinds[0].cellImages[c], 0);
  }
  EXPECT_STREQ(enemyKinds[3].imagePath, "");
  EXPECT_EQ(enemyKinds[3].hitPoints, 0);
  EXPECT_EQ(magicKinds[7].power, 0);
}

TEST_F(TablesTest, MissingFilesLeaveTheTablesZero) {
  UseData("empty");
  EXPECT_EQ(ReadEnemyKinds(), -1);
  EXPECT_EQ(ReadMagicKinds(), -1);
  static const ObjectDef zero{};
  // memcmp covers the whole row, so the cell handles must be 0 here too, not the -1 that a
  // successful read gives a row without a picture.
  EXPECT_EQ(0, memcmp(&enemyKinds[1], &zero, sizeof zero));
  EXPECT_EQ(0, memcmp(&magicKinds[1], &zero, sizeof zero));
}

TEST_F(TablesTest, OverLongPathIsCutAndTheRowStillLinesUp) {
  UseData("tables/broken");
  ReadEnemyKinds();
  const ObjectDef& k0 = enemyKinds[0];
  EXPECT_EQ(strlen(k0.imagePath), 51u);
  EXPECT_EQ(0, strncmp(k0.imagePath, "graph\\a_path_that_is_much_longer", 32));
  // The cut-off rest of the path was consumed as well; left in place, it would have been taken for
  // the hit points.
  EXPECT_EQ(k0.hitPoints, 5);
  EXPECT_EQ(k0.cellWidth, 33);
  EXPECT_EQ(k0.shotMagic, 2);
}

TEST_F(TablesTest, MalformedFieldStopsTheRowAndTheNextRowResumesInsideIt) {
  UseData("tables/broken");
  ReadEnemyKinds();
  const ObjectDef& k1 = enemyKinds[1];
  EXPECT_STREQ(k1.imagePath, "graph\\e2.png");
  EXPECT_EQ(k1.hitPoints, 7);
  EXPECT_EQ(k1.power, 0);  // "x" does not scan; later fields keep 0
  EXPECT_EQ(k1.cellWidth, 0);
  // Row 2 resumes at "x,0,1.0,...": the path takes "x" and the numbers follow.
  EXPECT_STREQ(enemyKinds[2].imagePath, "x");
  EXPECT_EQ(enemyKinds[2].hitPoints, 0);
}

TEST_F(TablesTest, ANonNumberSpeedIsNotRead) {
  UseData("tables/broken");
  ReadMagicKinds();
  // power stands before the malformed speed and is kept; hitLeft comes after the point where the
  // row stops and stays 0.
  EXPECT_EQ(magicKinds[0].power, 3);
  EXPECT_EQ(magicKinds[0].speed, 0.0f);  // "nan" is not a number here
  EXPECT_EQ(magicKinds[0].hitLeft, 0);
}

TEST_F(TablesTest, RowLookupsRefuseKindsOutsideTheTables) {
  EXPECT_EQ(EnemyKindRow(-1), nullptr);
  EXPECT_EQ(EnemyKindRow(EnemyKindCount), nullptr);
  // Kind 49 is the last enemy row, and 8 is one past the last magic row.
  EXPECT_EQ(EnemyKindRow(49), &enemyKinds[49]);
  EXPECT_EQ(MagicKindRow(8), nullptr);
  EXPECT_EQ(MagicKindRow(0), &magicKinds[0]);
}

}  // namespace
