// stagecheck: reads stage and enemy placement files with the game's own
// tokenizer and reports every place where a file departs from the valid form:
// 20 rows of 129 values, each value a number followed by a comma or a line
// feed, lines holding whole rows, tile numbers with an image (1..255, or 0)
// and kind numbers with a table row (1..49, or 0).
//
//   stagecheck [--stage | --placement] [--data DIR] FILE...
//
// A file named enemypos*.txt is a placement file, any other a stage file,
// unless --stage or --placement comes before it. Kind numbers are checked
// against DIR/enemydata/enemydata1.csv, DIR being --data or else the folder
// above the placement file's folder (the game's data root); without that file
// only the table's size is checked. Exit status: 0 when every file is valid,
// 1 when one is not, 2 when a file cannot be read or the arguments are wrong.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "world/world.h"

namespace {

const int StageValues = GridColumns * StageRows;
const int TileImageCount = 256;

enum class FileKind { Stage, Placement };

struct Check {
  std::string path;
  FileKind kind = FileKind::Stage;
  bool haveKindTable = false;

  int values = 0;  // tokens ended by ',' or '\n': one cell each
  int problems = 0;
  std::map<int, int> valuesOnLine;
  int lastLine = 0;
  char lastSeparatorOnLine = 0;  // of the previous token on the same line

  std::vector<std::pair<int, std::string>> reports;  // line (0: the whole file), text

  void Report(int line, const std::string& message) {
    problems++;
    reports.emplace_back(line, message);
  }
  // In line order, the whole-file findings last.
  void Print() {
    std::stable_sort(reports.begin(), reports.end(), [](const auto& a, const auto& b) {
      return (a.first == 0 ? INT32_MAX : a.first) < (b.first == 0 ? INT32_MAX : b.first);
    });
    for (const auto& [line, message] : reports) {
      if (line > 0) {
        printf("%s:%d: %s\n", path.c_str(), line, message.c_str());
      } else {
        printf("%s: %s\n", path.c_str(), message.c_str());
      }
    }
  }
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool AllSpace(const char* text) {
  for (; *text; text++) {
    if (!IsSpace(*text)) return false;
  }
  return true;
}

// Whatever follows the number (besides white space, such as the carriage
// return of a CR LF line) is ignored by the game: worth a warning.
bool HasTextAfterNumber(const char* text) {
  while (IsSpace(*text)) text++;
  if (*text == '-' || *text == '+') text++;
  while (*text >= '0' && *text <= '9') text++;
  return !AllSpace(text);
}

std::string Shown(const char* text) {
  std::string shown;
  for (; *text; text++) {
    unsigned char c = static_cast<unsigned char>(*text);
    if (c == '\r') {
      shown += "\\r";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return "'" + shown + "'";
}

std::string CellName(int index) {
  return "row " + std::to_string(index / GridColumns) + ", column " +
         std::to_string(index % GridColumns);
}

void CheckValue(Check& check, const GridToken& token, int index) {
  const int32_t v = token.value;
  if (check.kind == FileKind::Stage) {
    if (v < 0 || v >= TileImageCount) {
      check.Report(token.line, "tile number " + std::to_string(v) + " at " + CellName(index) +
                                   " has no image (0..255)");
    }
    return;
  }
  if (v == 0) return;
  const ObjectDef* row = v > 0 ? EnemyKindRow(v) : nullptr;
  if (!row) {
    check.Report(token.line, "kind number " + std::to_string(v) + " at " + CellName(index) +
                                 " has no row in the enemy table (1..49)");
  } else if (check.haveKindTable && row->imagePath[0] == '\0') {
    check.Report(token.line, "kind number " + std::to_string(v) + " at " + CellName(index) +
                                 ": that row of the enemy table has no image");
  }
}

void Observe(const GridToken& token, void* context) {
  Check& check = *static_cast<Check*>(context);
  if (token.line != check.lastLine) check.lastSeparatorOnLine = 0;
  check.lastLine = token.line;

  if (token.cut) {
    check.Report(token.line, "a value longer than " + std::to_string(GridTokenLength) +
                                 " characters is cut: " + Shown(token.text) + "...");
  }

  if (token.separator == '/') {
    if (!AllSpace(token.text)) {
      check.Report(token.line, "value " + Shown(token.text) +
                                   " runs into a comment and is lost (no comma or line feed)");
    }
    return;
  }
  if (token.separator == '\0') {
    if (!AllSpace(token.text)) {
      check.Report(token.line, "the last value " + Shown(token.text) +
                                   " has no comma or line feed after it and is lost");
    }
    if (token.endedByFF) {
      check.Report(token.line, "a 0xFF byte ends the reading here; the rest of the file is lost");
    }
    return;
  }

  const int index = check.values++;
  check.valuesOnLine[token.line]++;
  const char before = check.lastSeparatorOnLine;
  check.lastSeparatorOnLine = token.separator;

  if (index == StageValues) {
    check.Report(token.line, "values from here on lie beyond the stage's " +
                                 std::to_string(StageRows) + " rows of " +
                                 std::to_string(GridColumns));
  }
  if (token.empty || AllSpace(token.text)) {
    std::string why;
    if (token.separator == '\n' && before == ',') {
      why = "a comma at the end of the line";
    } else if (token.separator == '\n' && before == 0) {
      why = "a blank line";
    } else {
      why = "an empty value";
    }
    check.Report(token.line,
                 why + " adds a 0 cell at " + CellName(index) + " and shifts the rest of the file");
    return;
  }
  if (!token.hasDigits) {
    check.Report(token.line,
                 Shown(token.text) + " at " + CellName(index) + " is not a number and reads as 0");
    return;
  }
  if (HasTextAfterNumber(token.text)) {
    check.Report(token.line, Shown(token.text) + " at " + CellName(index) + " reads as " +
                                 std::to_string(token.value) + "; the rest is ignored");
  }
  CheckValue(check, token, index);
}

const char* KindName(FileKind kind) {
  return kind == FileKind::Stage ? "stage file" : "placement file";
}

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loads the enemy table the way the game does, from a data root.
bool LoadKindTable(const std::string& dataRoot) {
  memset(enemyKinds, 0, sizeof enemyKinds);
  SetDataRoot(dataRoot.c_str());
  bool loaded = ReadEnemyKinds() == 0;
  SetDataRoot("");
  return loaded;
}

// 0 valid, 1 not valid, 2 not readable.
int CheckFile(const std::string& path, FileKind kind, const std::string& dataRoot) {
  Check check;
  check.path = path;
  check.kind = kind;
  std::string tableNote;
  if (kind == FileKind::Placement) {
    std::string root = dataRoot.empty() ? Folder(Folder(path)) : dataRoot;
    check.haveKindTable = LoadKindTable(root);
    tableNote = check.haveKindTable
                    ? ", kinds checked against " + root + "/enemydata/enemydata1.csv"
                    : ", no enemy table found under " + root;
  }

  static int32_t grid[GridCells];
  SetDataRoot("");
  if (!ReadGridFile(path.c_str(), grid, GridCells, Observe, &check)) {
    printf("%s: cannot be read\n", path.c_str());
    return 2;
  }

  for (const auto& [line, count] : check.valuesOnLine) {
    if (count % GridColumns != 0) {
      check.Report(line, "the line holds " + std::to_string(count) +
                             (count == 1 ? " value" : " values") +
                             "; lines must hold whole rows of " + std::to_string(GridColumns));
    }
  }
  if (check.values < StageValues) {
    check.Report(0, "only " + std::to_string(check.values) + " values; a stage holds " +
                        std::to_string(StageValues) + " (" + std::to_string(StageRows) +
                        " rows of " + std::to_string(GridColumns) + ")");
  } else if (check.values > StageValues) {
    check.Report(0, std::to_string(check.values) + " values; a stage holds " +
                        std::to_string(StageValues) + ", the rest are never used");
  }

  const int fullRows = check.values / GridColumns;
  const int partial = check.values % GridColumns;
  std::string fill = std::to_string(check.values) + " values";
  if (fullRows > 0) fill += ", rows 0-" + std::to_string(fullRows - 1) + " full";
  if (partial > 0) {
    fill += ", row " + std::to_string(fullRows) + " holds " + std::to_string(partial) + " of " +
            std::to_string(GridColumns);
  }
  check.Print();
  printf("%s: %s, %s%s: %s\n", path.c_str(), KindName(kind), fill.c_str(), tableNote.c_str(),
         check.problems == 0 ? "valid"
                             : ("NOT VALID, " + std::to_string(check.problems) + " problem" +
                                (check.problems == 1 ? "" : "s"))
                                   .c_str());
  return check.problems == 0 ? 0 : 1;
}

int Usage() {
  fprintf(stderr,
          "usage: stagecheck [--stage | --placement] [--data DIR] FILE...\n"
          "  enemypos*.txt files are placement files, others stage files, unless\n"
          "  --stage or --placement comes before them. --data names the data root\n"
          "  holding enemydata/enemydata1.csv for the kind check.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  HeadlessReset();
  HeadlessSetRecording(false);
  bool forced = false;
  FileKind forcedKind = FileKind::Stage;
  std::string dataRoot;
  std::vector<std::pair<std::string, FileKind>> files;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (arg == "--stage" || arg == "--placement") {
      forced = true;
      forcedKind = arg == "--stage" ? FileKind::Stage : FileKind::Placement;
    } else if (arg == "--data" && i + 1 < argc) {
      dataRoot = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage();
    } else {
      FileKind kind =
          BaseName(arg).rfind("enemypos", 0) == 0 ? FileKind::Placement : FileKind::Stage;
      files.emplace_back(arg, forced ? forcedKind : kind);
    }
  }
  if (files.empty()) return Usage();

  int status = 0;
  for (const auto& [path, kind] : files) {
    int result = CheckFile(path, kind, dataRoot);
    if (result > status) status = result;
  }
  return status;
}
