#!/usr/bin/env python3
"""Generates the typed message catalogue from the message data files.

The English file is the reference: it lists every key and declares the parameters of every
message ("@key": {"placeholders": {"name": "int" | "text"}}). The other files hold texts only.
A message is one of:
  - a string, with parameters written as {name};
  - {"plural": "name", "forms": {"=1": "...", "one": "...", "other": "..."}}: CLDR categories, or
    "=N" for exactly N (checked first); "other" required;
  - {"select": "name", "cases": {"CN": "...", "other": "..."}} ("other" required).

The build fails on a data error: malformed JSON or duplicate keys, a key English lacks, a message
whose parameters differ from English, a raw invisible character (write it as a \\u escape so it
survives editing). Keys a language lacks are reported and fall back at lookup time.

Usage: generate_app_localizations.py OUTPUT_DIR en=FILE fa=FILE ru=FILE zh=FILE zh_Hant=FILE
"""

import json
import re
import sys
import unicodedata
from pathlib import Path

# Language, C++ class suffix, the language whose texts a missing message takes first.
LANGUAGES = [
    ("en", "En", None),
    ("fa", "Fa", "en"),
    ("ru", "Ru", "en"),
    ("zh", "Zh", "en"),
    ("zh_Hant", "ZhHant", "zh"),
]
PLURAL_CATEGORIES = ("zero", "one", "two", "few", "many", "other")
PARAMETER_TYPES = {"int": "qint64", "text": "const QString&"}
KEY_PATTERN = re.compile(r"^[a-z][A-Za-z0-9]*$")
PLACEHOLDER_PATTERN = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")


class DataError(Exception):
    pass


def invisible(ch):
    """Characters that look like nothing (or like a blank) in an editor."""
    if ch in "\n\r\t ":
        return False
    category = unicodedata.category(ch)
    return category in ("Cf", "Zs", "Zl", "Zp", "Cc")


def load(path, language):
    raw = Path(path).read_text(encoding="utf-8")
    for line_number, line in enumerate(raw.splitlines(), 1):
        for ch in line:
            if invisible(ch):
                raise DataError(
                    f"{path}:{line_number}: raw U+{ord(ch):04X} ({unicodedata.name(ch, 'unnamed')}); "
                    f"write it as \\u{ord(ch):04x}")

    def pairs(items):
        seen = {}
        for key, value in items:
            if key in seen:
                raise DataError(f"{path}: duplicate key {key!r}")
            seen[key] = value
        return seen

    try:
        data = json.loads(raw, object_pairs_hook=pairs)
    except json.JSONDecodeError as error:
        raise DataError(f"{path}: {error}") from None
    if not isinstance(data, dict):
        raise DataError(f"{path}: the top level must be an object")
    if data.get("@@locale") != language:
        raise DataError(f"{path}: \"@@locale\" must be {language!r}")
    return data


def parse_text(text, where):
    """Splits a text into literal runs and parameter names."""
    pieces = []
    position = 0
    for match in PLACEHOLDER_PATTERN.finditer(text):
        literal = text[position:match.start()]
        if literal:
            pieces.append(("text", literal))
        pieces.append(("parameter", match.group(1)))
        position = match.end()
    if text[position:]:
        pieces.append(("text", text[position:]))
    for kind, value in pieces:
        if kind == "text" and ("{" in value or "}" in value):
            raise DataError(f"{where}: unbalanced or malformed brace in {text!r}")
    return pieces


def parse_message(value, where):
    """Returns (kind, selector, [(variant name, pieces)])."""
    if isinstance(value, str):
        return ("plain", None, [("", parse_text(value, where))])
    if isinstance(value, dict) and set(value) == {"plural", "forms"}:
        forms = value["forms"]
        if not isinstance(forms, dict) or "other" not in forms:
            raise DataError(f"{where}: a plural message needs an \"other\" form")
        variants = []
        for name, text in forms.items():
            if not (name in PLURAL_CATEGORIES or re.fullmatch(r"=[0-9]{1,9}", name)) or not isinstance(text, str):
                raise DataError(f"{where}: bad plural form {name!r}")
            variants.append((name, parse_text(text, f"{where}.{name}")))
        return ("plural", value["plural"], variants)
    if isinstance(value, dict) and set(value) == {"select", "cases"}:
        cases = value["cases"]
        if not isinstance(cases, dict) or "other" not in cases:
            raise DataError(f"{where}: a select message needs an \"other\" case")
        variants = []
        for name, text in cases.items():
            if not name or not name.isascii() or not isinstance(text, str):
                raise DataError(f"{where}: bad select case {name!r}")
            variants.append((name, parse_text(text, f"{where}.{name}")))
        return ("select", value["select"], variants)
    raise DataError(f"{where}: a message is a string, a plural object or a select object")


def used_parameters(message):
    kind, selector, variants = message
    names = {value for _, pieces in variants for kind_, value in pieces if kind_ == "parameter"}
    if selector is not None:
        names.add(selector)
    return names


def read_reference(data, path):
    """The English keys in file order, their parsed messages and their parameters."""
    messages = {}
    parameters = {}
    for key, value in data.items():
        if key.startswith("@"):
            continue
        if not KEY_PATTERN.match(key):
            raise DataError(f"{path}: {key!r} is not a valid message key")
        messages[key] = parse_message(value, f"{path}: {key}")
    for key, value in data.items():
        if not key.startswith("@") or key == "@@locale":
            continue
        target = key[1:]
        if target not in messages:
            raise DataError(f"{path}: {key} describes no message")
        placeholders = value.get("placeholders", {}) if isinstance(value, dict) else None
        if not isinstance(placeholders, dict):
            raise DataError(f"{path}: {key}.placeholders must be an object")
        for name, kind in placeholders.items():
            if kind not in PARAMETER_TYPES or not re.match(r"^[a-z][A-Za-z0-9]*$", name):
                raise DataError(f"{path}: {key}: parameter {name!r} must be \"int\" or \"text\"")
        parameters[target] = dict(placeholders)
    for key, message in messages.items():
        declared = parameters.setdefault(key, {})
        used = used_parameters(message)
        if used != set(declared):
            raise DataError(f"{path}: {key} uses {sorted(used)} but declares {sorted(declared)}")
        kind, selector, _ = message
        if kind == "plural" and declared[selector] != "int":
            raise DataError(f"{path}: {key}: the plural parameter must be \"int\"")
        if kind == "select" and declared[selector] != "text":
            raise DataError(f"{path}: {key}: the select parameter must be \"text\"")
    return messages, parameters


def read_translation(data, path, reference, parameters):
    messages = {}
    for key, value in data.items():
        if key == "@@locale":
            continue
        if key.startswith("@"):
            raise DataError(f"{path}: {key}: parameters are declared in the English file only")
        if key not in reference:
            raise DataError(f"{path}: {key} is not an English message key")
        message = parse_message(value, f"{path}: {key}")
        english = reference[key]
        if message[0] != english[0] or message[1] != english[1]:
            raise DataError(f"{path}: {key} must be a {english[0]} message like the English one"
                            + (f" choosing by {english[1]!r}" if english[1] else ""))
        used = used_parameters(message)
        if used != set(parameters[key]):
            raise DataError(f"{path}: {key} uses {sorted(used)}; English has {sorted(parameters[key])}")
        messages[key] = message
    return messages


def cpp_u16(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code < 0x20:
            out.append(f"\\{code:03o}")
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    return 'u"' + "".join(out) + '"'


def comment(text):
    shown = text.replace("\\", "\\\\").replace("\n", "\\n")
    return shown if len(shown) <= 100 else shown[:97] + "..."


def english_summary(message):
    kind, selector, variants = message
    if kind == "plain":
        return "".join(v if k == "text" else "{" + v + "}" for k, v in variants[0][1])
    other = dict(variants)["other"]
    text = "".join(v if k == "text" else "{" + v + "}" for k, v in other)
    return f"{kind} by {selector}; other: {text}"


def write_if_changed(path, text):
    path = Path(path)
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


HEADER_NOTE = "// Generated from src/l10n/messages_*.json by generate_app_localizations.py. Do not edit.\n"


def generate_header(keys, reference, parameters):
    lines = [HEADER_NOTE, "#pragma once", "", "#include <QString>", "",
             "#include \"l10n/message_catalogue.h\"", "", "namespace tovik {", "",
             "// The message catalogue of one language: one member per message key. Instances are",
             "// immutable; a message the language lacks is answered by its fallback language.",
             "class AppLocalizations {", " public:",
             "  virtual ~AppLocalizations() = default;", "",
             "  // \"en\", \"fa\", \"ru\", \"zh\" or \"zh_Hant\".",
             "  const QString& localeName() const { return localeName_; }", ""]
    for key in keys:
        params = parameters[key]
        lines.append(f"  // {comment(english_summary(reference[key]))}")
        signature = ", ".join(f"{PARAMETER_TYPES[kind]} {name}" for name, kind in params.items())
        lines.append(f"  QString {key}({signature}) const;")
    lines += ["", " protected:",
              "  AppLocalizations(QString localeName, const l10n::MessageCatalogue& catalogue)",
              "      : localeName_(std::move(localeName)), catalogue_(&catalogue) {}", "",
              " private:", "  QString localeName_;", "  const l10n::MessageCatalogue* catalogue_;", "};", ""]
    for language, suffix, parent in LANGUAGES:
        base = "AppLocalizations" if language != "zh_Hant" else "AppLocalizationsZh"
        lines += [f"class AppLocalizations{suffix} : public {base} {{", " public:",
                  f"  explicit AppLocalizations{suffix}(QString localeName = QStringLiteral(\"{language}\"));"]
        if language == "zh":
            lines += ["", " protected:",
                      "  AppLocalizationsZh(QString localeName, const l10n::MessageCatalogue& catalogue)",
                      "      : AppLocalizations(std::move(localeName), catalogue) {}"]
        lines += ["};", ""]
    lines += ["}  // namespace tovik", ""]
    return "\n".join(lines)


def generate_members(keys, parameters):
    lines = [HEADER_NOTE, "#include \"l10n/app_localizations.h\"", "", "namespace tovik {", "",
             "namespace l10n {"]
    for language, suffix, _ in LANGUAGES:
        lines.append(f"extern const MessageCatalogue kCatalogue{suffix};")
    lines += ["}  // namespace l10n", ""]
    for language, suffix, _ in LANGUAGES:
        base = "AppLocalizations" if language != "zh_Hant" else "AppLocalizationsZh"
        lines += [f"AppLocalizations{suffix}::AppLocalizations{suffix}(QString localeName)",
                  f"    : {base}(std::move(localeName), l10n::kCatalogue{suffix}) {{}}", ""]
    for index, key in enumerate(keys):
        params = parameters[key]
        signature = ", ".join(f"{PARAMETER_TYPES[kind]} {name}" for name, kind in params.items())
        arguments = ", ".join(params)
        lines += [f"QString AppLocalizations::{key}({signature}) const {{",
                  f"  return l10n::formatMessage(*catalogue_, {index}, {{{arguments}}});", "}", ""]
    lines += ["}  // namespace tovik", ""]
    return "\n".join(lines)


def generate_table(language, suffix, parent, keys, messages, parameters):
    # Each language's tables in their own namespace: the tables of all languages may be compiled
    # in one unit (unity build).
    lines = [HEADER_NOTE, "#include \"l10n/message_catalogue.h\"", "", "namespace tovik::l10n {", "",
             f"namespace table{suffix} {{", ""]
    entries = []
    for index, key in enumerate(keys):
        message = messages.get(key)
        if message is None:
            entries.append("nullptr")
            continue
        kind, selector, variants = message
        order = list(parameters[key])
        variant_names = []
        for number, (name, pieces) in enumerate(variants):
            rendered = []
            for piece_kind, value in pieces:
                if piece_kind == "text":
                    rendered.append(f"{{{cpp_u16(value)}, -1}}")
                else:
                    rendered.append(f"{{{{}}, {order.index(value)}}}")
            if not rendered:
                rendered.append('{u"", -1}')
            pieces_name = f"kPieces{index}_{number}"
            lines.append(f"constexpr MessagePiece {pieces_name}[] = {{{', '.join(rendered)}}};")
            variant_names.append((name, pieces_name))
        variants_text = ", ".join(f'{{"{name}", {pieces}}}' for name, pieces in variant_names)
        lines.append(f"constexpr MessageVariant kVariants{index}[] = {{{variants_text}}};")
        selector_index = order.index(selector) if selector is not None else -1
        lines.append(f"constexpr Message kMessage{index}{{MessageKind::{kind}, {selector_index}, kVariants{index}}};"
                     f"  // {key}")
        entries.append(f"&kMessage{index}")
    lines += ["", f"constexpr const Message* kMessages[{len(keys)}] = {{"]
    lines += [f"    {entry}," for entry in entries]
    lines += ["};", "", f"}}  // namespace table{suffix}", ""]
    parent_suffix = next((s for l, s, _ in LANGUAGES if l == parent), None)
    if parent_suffix:
        lines.append(f"extern const MessageCatalogue kCatalogue{parent_suffix};")
    parent_ref = f"&kCatalogue{parent_suffix}" if parent_suffix else "nullptr"
    lines += [f"extern const MessageCatalogue kCatalogue{suffix};",
              f"constinit const MessageCatalogue kCatalogue{suffix}{{\"{language}\", table{suffix}::kMessages, {parent_ref}}};",
              "", "}  // namespace tovik::l10n", ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 2 + len(LANGUAGES):
        print(__doc__, file=sys.stderr)
        return 2
    output = Path(argv[1])
    files = dict(argument.split("=", 1) for argument in argv[2:])
    try:
        data = {language: load(files[language], language) for language, _, _ in LANGUAGES}
        reference, parameters = read_reference(data["en"], files["en"])
        keys = list(reference)
        messages = {"en": reference}
        for language, _, _ in LANGUAGES[1:]:
            messages[language] = read_translation(data[language], files[language], reference, parameters)
    except (DataError, OSError, KeyError) as error:
        print(f"message data error: {error}", file=sys.stderr)
        return 1

    parents = {language: parent for language, _, parent in LANGUAGES}
    for language, _, _ in LANGUAGES[1:]:
        chain = [language]
        while parents[chain[-1]] not in (None, "en"):
            chain.append(parents[chain[-1]])
        missing = [key for key in keys if not any(key in messages[step] for step in chain)]
        if missing:
            sample = ", ".join(missing[:5]) + (", ..." if len(missing) > 5 else "")
            print(f"messages: {language} lacks {len(missing)} of {len(keys)} keys (English shown): {sample}")
        for key in keys:
            if reference[key][0] != "select":
                continue
            cases = {name for name, _ in reference[key][2]}
            own = {name for step in chain if key in messages[step] for name, _ in messages[step][key][2]}
            if key not in missing and cases - own:
                print(f"messages: {language} lacks {len(cases - own)} of {len(cases)} cases of {key} (English shown)")

    output.mkdir(parents=True, exist_ok=True)
    write_if_changed(output / "app_localizations.h", generate_header(keys, reference, parameters))
    write_if_changed(output / "app_localizations.cpp", generate_members(keys, parameters))
    for language, suffix, parent in LANGUAGES:
        write_if_changed(output / f"app_localizations_{language.lower()}.cpp",
                         generate_table(language, suffix, parent, keys, messages[language], parameters))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
