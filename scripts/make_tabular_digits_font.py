#!/usr/bin/env python3
"""Makes the application's tabular-digit font from one weight of the interface font.

Keeps only the ten digits, drawn with the font's own tabular figures (its "tnum" substitutions
made the default), and renames the family. Placed before the interface font in a label's family
list, it gives numbers in columns one width per digit while every other character still comes
from the interface font. The toolkit cannot switch a font feature on by itself.

    make_tabular_digits_font.py <source font> <output font>
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE_FAMILY = "Geist"
FAMILY = "Tovik Tabular Digits"
DIGITS = range(0x30, 0x39 + 1)


def tabular_figures(font: TTFont) -> dict:
    """The glyph each default digit glyph becomes under the font's "tnum" feature."""
    table = font["GSUB"].table
    lookups = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == "tnum":
            lookups.update(record.Feature.LookupListIndex)
    mapping = {}
    for index in sorted(lookups):
        lookup = table.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 7:
                sub = sub.ExtSubTable
            mapping.update(getattr(sub, "mapping", None) or {})
    return mapping


def main(source: str, output: str) -> int:
    font = TTFont(source)
    figures = tabular_figures(font)
    best = dict(font.getBestCmap())
    missing = [chr(code) for code in DIGITS if best.get(code) not in figures]
    if missing:
        print(f"{source}: no tabular figure for {''.join(missing)}", file=sys.stderr)
        return 1
    for table in font["cmap"].tables:
        if not table.isUnicode():
            continue
        for code in DIGITS:
            if code in table.cmap:
                table.cmap[code] = figures[best[code]]

    options = subset.Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.drop_tables.append("meta")  # nothing in it concerns ten digits
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=list(DIGITS))
    subsetter.subset(font)

    # The family's names follow the source's own pattern (weights other than regular and bold
    # carry the weight in the legacy family name), so each weight registers as the source does.
    postscript_source = SOURCE_FAMILY.replace(" ", "")
    postscript = FAMILY.replace(" ", "")
    for record in font["name"].names:
        text = record.toUnicode()
        if record.nameID in (3, 6):
            record.string = text.replace(postscript_source, postscript)
        elif record.nameID in (1, 4, 16, 21):
            record.string = text.replace(SOURCE_FAMILY, FAMILY)
    font.save(output)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
