#!/usr/bin/env python3
"""Makes the application's flag-emoji font from a colour emoji font.

Keeps only the regional-indicator letters and the flag sequences they form (the font's own
ligatures), and renames the family so that it never stands in for the system's emoji font.

    make_flag_font.py <source emoji font> <output font>
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FAMILY = "Tovik Emoji Flags"
REGIONAL_INDICATORS = range(0x1F1E6, 0x1F1FF + 1)


def main(source: str, output: str) -> int:
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.drop_tables = []
    font = TTFont(source)
    subsetter = subset.Subsetter(options=options)
    subsetter.populate(unicodes=list(REGIONAL_INDICATORS))
    subsetter.subset(font)

    # The family is renamed on every platform's records; the typographic names are dropped so
    # that only the new family is seen.
    names = font["name"]
    postscript = FAMILY.replace(" ", "")
    replacements = {1: FAMILY, 2: "Regular", 3: f"{postscript}-Regular", 4: FAMILY, 6: postscript}
    for name_id in (16, 17, 21, 22):
        names.removeNames(nameID=name_id)
    for record in names.names:
        if record.nameID in replacements:
            record.string = replacements[record.nameID]
    font.save(output)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
