/*
 * Holds the input and the exact expected output for the report tests as compile-time strings. The
 * tests parse the JSON, build or write the reports from it and compare every byte, so spaces,
 * blank lines and the final newline inside the raw strings are part of the expectation. A change
 * to either input has to be carried into both of its reports.
 */
#pragma once
// One full collection and one with every list empty, with both of their reports.

#include <string_view>

namespace ostrel::test {

// Records appear both as objects and as arrays to show that the two read alike: in ["bg.mov",
// "plates/a", 1572864] the positions stand for name, internalPath and size. Object keys may come
// in any order, and the unknown key note is ignored. The file name holding a bar and a backquote
// must reach both reports character for character.
inline constexpr std::string_view kFullReportData = R"json({
  "date": "2026-12-17 10:30",
  "fileName": "Promo.aep",
  "rootFolderPath": "D:\\Projects\\Promo",
  "scope": "Whole project",
  "collectedCompositions": [{"name": "Main", "isMaster": true}, ["Lower Third", false]],
  "numFiles": 3,
  "numProxies": 1,
  "sizeFiles": "1.5 MB",
  "footageFolderPath": "D:\\Out\\(Footage)",
  "collectedFiles": [
    {"name": "logo.png", "internalPath": "", "size": 2048},
    ["bg.mov", "plates/a", 1572864],
    {"size": 0, "internalPath": "audio", "name": "n|a`me.wav", "note": "ignored"}
  ],
  "renderers": {"advanced3D": false, "classic3D": true, "cinema4D": false},
  "effectsUsed": [
    {"matchName": "ADBE Gaussian Blur 2", "displayName": "Gaussian Blur", "timesUsed": 3,
     "usedIn": ["Main", "Lower Third"]},
    {"matchName": "ADBE Fill", "displayName": "", "timesUsed": 1, "usedIn": []},
    ["CC Toner", null, 2, ["Main"]]
  ],
  "fontsUsed": [
    {"name": "Helvetica Neue", "postScriptName": "HelveticaNeue-Bold", "isFromAdobeFonts": true,
     "timesUsed": 2, "usedIn": ["Main", "Lower Third"]},
    ["Arial", "ArialMT", false, 1, ["Main"]]
  ],
  "comments": "Check the grade.\nDeliver by Friday.",
  "renderFolderPath": "D:\\Out\\Renders"
})json";

// An empty internalPath adds no second slash, so logo.png becomes /logo.png. File sizes are
// rounded: 1572864 bytes are 1.5 MB and print as 2 MB, while sizeFiles is printed as given. The
// effect count 3 is the number of entries, not of uses. A null display name falls back to the
// match name, as with CC Toner, but an empty one stays empty; that line starts with three spaces
// and ends with one.
inline constexpr std::string_view kFullText = R"txt(COLLECTION REPORT
----------------------------------------
Report created: 2026-12-17 10:30
Project file:   Promo.aep

SOURCE FILES
----------------------------------------
Root folder: D:\Projects\Promo
Scope:       Whole project

COLLECTED COMPOSITIONS
----------------------------------------
  Main (master)
  Lower Third (precomp)

COLLECTED FILES
----------------------------------------
Number of files:       3
Number of proxy files: 1
Size of files:         1.5 MB
Footage folder:        D:\Out\(Footage)

  /logo.png (2 KB)
  /plates/a/bg.mov (2 MB)
  /audio/n|a`me.wav (0 KB)

RENDER FOLDER
----------------------------------------
D:\Out\Renders

3D RENDERERS
----------------------------------------
  Advanced 3D: No
  Classic 3D:  Yes
  Cinema4D:    No

EFFECTS USED (3)
----------------------------------------
  Gaussian Blur — used 3x in: Main, Lower Third
   — used 1x in: 
  CC Toner — used 2x in: Main

FONTS USED (2)
----------------------------------------
  Helvetica Neue (HelveticaNeue-Bold) [Adobe Font]  — used 2x in: Main, Lower Third
  Arial (ArialMT)  — used 1x in: Main

COMMENTS
----------------------------------------
Check the grade.
Deliver by Friday.
)txt";

// Unlike in the text report, an empty and a null display name both leave the Name cell empty,
// since the match name has its own column. Master and Precomp both come from the one isMaster
// flag, so exactly one of them is marked in each row.
inline constexpr std::string_view kFullMarkdown = R"md(# Collection Report

**Report created:**<br>2026-12-17 10:30

**Project file:**<br>`Promo.aep`

## Source Files

**Root folder:**<br>`D:\Projects\Promo`

**Scope:**<br>Whole project

## Collected Compositions

| Name | Master | Precomp |
|------|--------|---------|
| `Main` | [x] |  |
| `Lower Third` |  | [x] |

## Collected Files

**Number of files:**<br>`3`

**Number of proxy files:**<br>`1`

**Size of files:**<br>`1.5 MB`

**Footage folder:**<br>`D:\Out\(Footage)`

| Name | Path | Size |
|------|------|------|
| `logo.png` | `/logo.png` | `2 KB` |
| `bg.mov` | `/plates/a/bg.mov` | `2 MB` |
| `n|a`me.wav` | `/audio/n|a`me.wav` | `0 KB` |

## Render Folder

`D:\Out\Renders`

## 3D Renderers

| Name | Used |
|------|------|
| Advanced 3D |  |
| Classic 3D | [x] |
| Cinema4D |  |

## Effects Used (3)

| Name | Match Name | Times Used | Used In |
|------|------------|------------|---------|
| Gaussian Blur | `ADBE Gaussian Blur 2` | 3 | `Main`<br>`Lower Third` |
|  | `ADBE Fill` | 1 |  |
|  | `CC Toner` | 2 | `Main` |

## Fonts Used (2)

| Name | PostScript Name | Adobe Font | Times Used | Used In |
|------|-----------------|------------|------------|---------|
| Helvetica Neue | `HelveticaNeue-Bold` | [x] | 2 | `Main`<br>`Lower Third` |
| Arial | `ArialMT` |  | 1 | `Main` |

## Comments

Check the grade.<br>Deliver by Friday.
)md";

// Array form; the render folder is empty and the comments are null, so both sections go.
inline constexpr std::string_view kEmptyReportData = R"json(["d", "f", "r", "s", [], 0, 0, "0 KB",
  "F", [], [false, false, false], [], [], null, ""])json";

// The blank line ahead of the file list stays when there are no files, which gives two blank lines
// before the renderers. With no comments the report ends at the rule under the fonts heading,
// without a blank line after it.
inline constexpr std::string_view kEmptyText = R"txt(COLLECTION REPORT
----------------------------------------
Report created: d
Project file:   f

SOURCE FILES
----------------------------------------
Root folder: r
Scope:       s

COLLECTED COMPOSITIONS
----------------------------------------

COLLECTED FILES
----------------------------------------
Number of files:       0
Number of proxy files: 0
Size of files:         0 KB
Footage folder:        F


3D RENDERERS
----------------------------------------
  Advanced 3D: No
  Classic 3D:  No
  Cinema4D:    No

EFFECTS USED (0)
----------------------------------------

FONTS USED (0)
----------------------------------------
)txt";

// Tables keep their header and separator rows when they have no entries; only the render folder
// and comments sections are dropped.
inline constexpr std::string_view kEmptyMarkdown = R"md(# Collection Report

**Report created:**<br>d

**Project file:**<br>`f`

## Source Files

**Root folder:**<br>`r`

**Scope:**<br>s

## Collected Compositions

| Name | Master | Precomp |
|------|--------|---------|

## Collected Files

**Number of files:**<br>`0`

**Number of proxy files:**<br>`0`

**Size of files:**<br>`0 KB`

**Footage folder:**<br>`F`

| Name | Path | Size |
|------|------|------|

## 3D Renderers

| Name | Used |
|------|------|
| Advanced 3D |  |
| Classic 3D |  |
| Cinema4D |  |

## Effects Used (0)

| Name | Match Name | Times Used | Used In |
|------|------------|------------|---------|

## Fonts Used (0)

| Name | PostScript Name | Adobe Font | Times Used | Used In |
|------|-----------------|------------|------------|---------|
)md";

}  // namespace ostrel::test
