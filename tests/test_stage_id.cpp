// SHA-256 and the stage's id: the digest agrees with the standard's answers
// however the bytes arrive, and a stage's id depends on its cells alone, not
// on its files' comments or how their lines are laid out.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/sha256.h"
#include "world/world.h"

namespace {

// Hashes the whole string in one call; the buffer has one char beyond the 64 hex digits for the
// terminating null that the conversion to std::string relies on.
std::string HexOf(const std::string& bytes) {
  char hex[Sha256HexLength + 1];
  Sha256OfBytes(bytes.data(), static_cast<int64_t>(bytes.size()), hex);
  return hex;
}

// Each input is hashed twice, once whole through HexOf and once through Begin, Add and End, and
// both results must equal the published digest.
TEST(Sha256Test, AgreesWithTheStandardsAnswersWhateverThePieces) {
  struct Case {
    std::string bytes;
    const char* digest;
  };
  // The lengths probe the padding: 56 bytes leave no room in a 64-byte block for the marker byte
  // and the 8-byte length, while 64 bytes fill a block exactly, so the padding needs a block of
  // its own.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: two blocks of
                                                                    // padding
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexOf(c.bytes), c.digest) << c.bytes.size() << " bytes";
    // The same bytes in uneven pieces.
    Sha256 hash;
    Sha256Begin(&hash);
    size_t at = 0;
    // Piece sizes run 1, 4, 13, 40, 24, 73 and so on, between 1 and 97, so pieces end inside
    // blocks and some span more than one. For the empty input the loop never runs, and End
    // directly follows Begin.
    for (size_t piece = 1; at < c.bytes.size(); piece = piece * 3 % 97 + 1) {
      // Cuts the last piece to what is left: of 56 bytes, 1 + 4 + 13 are taken first, then 38
      // instead of 40.
      const size_t take = std::min(piece, c.bytes.size() - at);
      Sha256Add(&hash, c.bytes.data() + at, static_cast<int64_t>(take));
      at += take;
    }
    uint8_t digest[Sha256Bytes];
    Sha256End(&hash, digest);
    char hex[Sha256HexLength + 1];
    Sha256Hex(digest, hex);
    EXPECT_STREQ(hex, c.digest) << c.bytes.size() << " bytes in pieces";
    EXPECT_TRUE(IsSha256Hex(hex));
  }
  // A digest's text must be exactly 64 characters, with lowercase letters: too short, uppercase
  // and one too long are each refused.
  EXPECT_FALSE(IsSha256Hex("abc"));
  EXPECT_FALSE(IsSha256Hex(std::string(64, 'A').c_str()));
  EXPECT_FALSE(IsSha256Hex(std::string(65, 'a').c_str()));
}

struct Grids {
  std::vector<int32_t> tiles = std::vector<int32_t>(GridCells, 0);
  std::vector<int32_t> placement = std::vector<int32_t>(GridCells, 0);
};

Grids Read(const std::string& tileText, const std::string& placementText) {
  Grids grids;
  ReadGridText(tileText.data(), static_cast<int32_t>(tileText.size()), grids.tiles.data(),
               GridCells);
  ReadGridText(placementText.data(), static_cast<int32_t>(placementText.size()),
               grids.placement.data(), GridCells);
  return grids;
}

// Binary mode keeps carriage returns as they are in the file. A file that can't be opened gives an
// empty string, which the caller has to check for.
std::string TextOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string IdOf(const Grids& grids) {
  char id[StageIdLength + 1];
  StageId(grids.tiles.data(), grids.placement.data(), id);
  return id;
}

// The writer returns the length it wrote, so the string takes just that much of the buffer.
std::string Rows(const std::vector<int32_t>& grid) {
  std::vector<char> text(StageRowsTextMost);
  return std::string(text.data(), WriteStageRows(grid.data(), text.data(), StageRowsTextMost));
}

TEST(StageIdTest, IsTheDigestOfTheWrittenRowsAndIgnoresCommentsAndLineLayout) {
  Grids stage;
  for (int32_t cell = 0; cell < StageCells; cell++) {
    // Rows 15 and below cycle through 1, 2 and 3, and the rows above stay 0; with 129 columns the
    // first such cell is 1935, which gets 1.
    stage.tiles[cell] = cell / GridColumns >= 15 ? 1 + cell % 3 : 0;
    stage.placement[cell] = cell == 14 * GridColumns + 40 ? 3 : 0;
  }
  // A negative value, so that the minus sign is covered in both writing and reading back.
  stage.tiles[5] = -7;
  const std::string tiles = Rows(stage.tiles), placement = Rows(stage.placement);
  ASSERT_EQ(std::count(tiles.begin(), tiles.end(), '\n'), StageRows);
  EXPECT_EQ(tiles.substr(0, 12), "0,0,0,0,0,-7");
  // The id hashes the tile rows with the placement rows directly after them, nothing in between.
  EXPECT_EQ(IdOf(stage), HexOf(tiles + placement));
  EXPECT_EQ(IdOf(Read(tiles, placement)), IdOf(stage)) << "the written rows read back";

  // Comment lines and another arrangement of the same values: the same stage.
  std::string rearranged = "/ a title of the maker's\n/ and a second line\n";
  // 258 values are two rows of 129, so each line here holds two rows, and the last value still
  // ends in a line feed.
  for (int32_t cell = 0; cell < StageCells; cell++)
    rearranged += std::to_string(stage.tiles[cell]) + ((cell + 1) % 258 == 0 ? "\n" : ",");
  EXPECT_EQ(IdOf(Read(rearranged, "/ enemies\n" + placement)), IdOf(stage));

  // One cell changed in either file, or the files swapped: another stage.
  Grids changed = stage;
  // The last placement cell and, below, the first tile cell lie at the two ends of the hashed
  // text.
  changed.placement[StageCells - 1] = 1;
  EXPECT_NE(IdOf(changed), IdOf(stage));
  // Starts again from the original, so that only one cell differs at a time.
  changed = stage;
  changed.tiles[0] = 1;
  EXPECT_NE(IdOf(changed), IdOf(stage));
  Grids swapped;
  swapped.tiles = stage.placement;
  swapped.placement = stage.tiles;
  EXPECT_NE(IdOf(swapped), IdOf(stage));

  char small[16];
  EXPECT_EQ(WriteStageRows(stage.tiles.data(), small, sizeof small), 0) << "no room: nothing";
}

// The exchange names the shipped stages by these ids, and every recording
// sent to it carries one: the writer's text, and so the ids, never change.
TEST(StageIdTest, TheShippedStagesKeepTheirIds) {
  const char* const ids[LastStage] = {
      "ddd896e6d05143706bc78d92c86cbea4b7cb3d92343b0bacdf5e1245995f9bb8",
      "b5f977fdf8729f5f950f0e17ac913f4b1716aa86c089e00af3385cc1ad3ce107",
      "5fa12280e1380105c0cbf1de971f91de04a8946ea403735771909f75e2f6e68e",
      "f986b652c9e68db8377f2391dec8d2d5b7c00f14b9257b2b6a7a9af25cbb73df",
      "7c80922d9338e000e18f1df8432cf9be83dfdcac02dd0b5cd608738129314af0",
      "7315086e9b1ab33aabddb9d3242b16705cb647d91e50c72bbc493ae0ad634480",
      "30485ba44e82e70fe6c5997250124fad0aa2a38fd942cf47ed23475e4097fcb7",
  };
  for (int n = 1; n <= LastStage; n++) {
    const std::string folder = std::string(SPELLRUN_SOURCE_DIR) + "/mapdata/";
    const std::string tiles = TextOf(folder + "stage" + std::to_string(n) + ".txt");
    const std::string placement = TextOf(folder + "enemypos" + std::to_string(n) + ".txt");
    // Stops here on a missing file, which would otherwise show up only as a puzzling wrong id.
    ASSERT_FALSE(tiles.empty() || placement.empty()) << "stage " << n;
    EXPECT_EQ(IdOf(Read(tiles, placement)), ids[n - 1]) << "stage " << n;
  }
}

}  // namespace
