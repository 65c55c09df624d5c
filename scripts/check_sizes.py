#!/usr/bin/python3
"""The size check: no file under src/ over 900 lines, no C++ function over 150.

Usage: scripts/check_sizes.py [PATH...]   (folders or files; default: src/ of the repository)

Prints one line per offender, "FILE:LINE NAME LENGTH lines", and exits 1 if there is any.
A function is a body at namespace or class level (lambdas and local classes count towards the
function they are in), measured from the line of its name to its closing brace. Comments,
string, character and raw string literals and preprocessor lines are blanked first, so braces
in them do not count.
"""

import os
import re
import sys

MAX_FILE_LINES = 900
MAX_FUNCTION_LINES = 150
CPP_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".inl")

RAW_PREFIXES = {"R", "LR", "uR", "UR", "u8R"}
TEXT_PREFIXES = {"L", "u", "U", "u8"}


def blank_literals(text):
    """The text with comments, literals and preprocessor lines as spaces; newlines are kept."""
    out = []
    i, n = 0, len(text)
    line_start = True

    def blank(s):
        out.append("".join(ch if ch == "\n" else " " for ch in s))

    while i < n:
        c = text[i]
        if c == "\n":
            out.append(c)
            i += 1
            line_start = True
            continue
        if c in " \t\r\f\v":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            j = i
            while j < n and not (text[j] == "\n" and text[j - 1] != "\\"):
                j += 1
            blank(text[i:j])
            i = j
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(text[i:j])
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(text[i:j])
            i = j
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if j < n and text[j] == '"' and word in RAW_PREFIXES:
                open_paren = text.find("(", j)
                delim = text[j + 1 : open_paren] if open_paren >= 0 else ""
                end = text.find(")" + delim + '"', open_paren + 1) if open_paren >= 0 else -1
                end = n if end < 0 else end + len(delim) + 2
                out.append(word)
                blank(text[j:end])
                i = end
            else:
                out.append(word)  # a prefix of a literal leaves its quote to the next turn
                i = j
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A number as one token, so that a digit separator (1'000) is no character literal.
            j = i + 1
            while j < n and (
                text[j].isalnum()
                or text[j] in "._'"
                or (text[j] in "+-" and text[j - 1] in "eEpP")
            ):
                j += 1
            out.append(text[i:j])
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            blank(text[i:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching(text, i, open_ch, close_ch):
    """The index of the bracket closing the one at i (len(text) if none does)."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == open_ch:
            depth += 1
        elif text[j] == close_ch:
            depth -= 1
            if depth == 0:
                return j
    return len(text)


def opening(text, close_at, open_ch, close_ch):
    """The index of the bracket opening the one closed at close_at (-1 if none does)."""
    depth = 0
    for j in range(close_at, -1, -1):
        if text[j] == close_ch:
            depth += 1
        elif text[j] == open_ch:
            depth -= 1
            if depth == 0:
                return j
    return -1


ACCESS = re.compile(r"^\s*(?:(?:public|private|protected)\s*:(?!:)\s*)+")
ATTRIBUTE = re.compile(r"\[\[.*?\]\]", re.S)
TRAILING_WORDS = ("const", "volatile", "override", "final", "noexcept", "mutable", "constexpr",
                  "try")
NAME = re.compile(
    r"((?:[A-Za-z_]\w*(?:<[^<>;{}]*>)?::)*(?:operator\s*(?:\(\)|\[\]|[^\s\w(]+|\w+)|~?[A-Za-z_]\w*))$"
)


def outside_brackets(h):
    """The header without what its parentheses and square brackets hold."""
    out, depth = [], 0
    for ch in h:
        if ch in "([":
            depth += 1
        elif ch in ")]":
            depth = max(depth - 1, 0)
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def strip_template(h):
    h = h.lstrip()
    while h.startswith("template"):
        lt = h.find("<")
        if lt < 0:
            break
        h = h[matching(h, lt, "<", ">") + 1 :].lstrip()
    return h


def parameter_list_end(h):
    """Where the parameter list of a function header closes, or -1 if the header is no
    function's."""
    h = h.rstrip()
    while True:
        # a trailing return type or requires clause: cut at it
        for marker in ("->", " requires "):
            cut = h.rfind(marker)
            if cut >= 0 and ")" in h[:cut] and h.count("(", cut) == h.count(")", cut):
                h = h[:cut].rstrip()
        stripped = False
        for word in TRAILING_WORDS:
            if re.search(r"\b" + word + r"$", h):
                h = h[: -len(word)].rstrip()
                stripped = True
        while h.endswith("&"):
            h = h[:-1].rstrip()
            stripped = True
        if h.endswith(")"):
            start = opening(h, len(h) - 1, "(", ")")
            before = h[:start].rstrip()
            if re.search(r"\b(noexcept|throw|__attribute__|alignas)$", before):
                h = before[: before.rfind(re.search(r"\w+$", before).group(0))].rstrip()
                continue
            return len(h) - 1
        if not stripped:
            return -1


def classify(header):
    """What a brace after this header opens: ('container'|'function'|'init'|'other', name,
    offset of the name in the header)."""
    h = ATTRIBUTE.sub(lambda m: " " * len(m.group(0)), header)
    m = ACCESS.match(h)
    if m:
        h = " " * m.end() + h[m.end() :]
    core = strip_template(h)
    if not core.strip():
        return "other", None, 0
    if re.match(r"(inline\s+)?namespace\b", core) or re.match(r'extern\s*("\s*")?\s*$', core):
        return "container", None, 0
    if re.match(r"(typedef\s+)?(class|struct|union)\b", core) and not core.rstrip().endswith(")"):
        return "container", None, 0
    if re.match(r"enum\b", core):
        return "other", None, 0
    plain = re.sub(r"operator\s*(\(\)|\[\]|[^\s\w(]+)", "operator_", core)
    if re.search(r"(?<![=!<>])=(?!=)", outside_brackets(plain)):
        # a variable: a lambda's body counts as a function, any other braces do not
        lam = re.search(r"([A-Za-z_]\w*)\s*=\s*\[", h)
        return ("function", lam.group(1), lam.start(1)) if lam else ("other", None, 0)
    end = parameter_list_end(h)
    if end >= 0:
        return named("function", h, end)
    # A constructor's member initializers: braces after a member's name are an initializer;
    # after a closing bracket they are the body.
    tail = h.rstrip()
    close = _init_list_params_end(h)
    if close >= 0:
        if tail.endswith(")") or tail.endswith("}"):
            return named("function", h, close)
        return named("init", h, close)
    return "other", None, 0


def _init_list_params_end(h):
    """The end of the parameter list of a constructor with member initializers, or -1."""
    for m in re.finditer(r"(?<!:):(?!:)", h):
        end = parameter_list_end(h[: m.start()])
        if end >= 0:
            return end
    return -1


def named(kind, h, params_end):
    start = opening(h, params_end, "(", ")")
    before = h[:start].rstrip()
    squeezed = re.sub(r"\s*::\s*", "::", before)
    m = NAME.search(squeezed)
    if not m:
        return kind, "?", len(before)
    name = m.group(1)
    # where the name's last word sits in the header, for its line
    word = re.search(r"[\w~]+$", name)
    pos = before.rfind(word.group(0)) if word else len(before)
    return kind, name, max(pos, 0)


def long_functions(path, limit):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank_literals(f.read())
    line_at = []
    line = 1
    for ch in text:
        line_at.append(line)
        if ch == "\n":
            line += 1
    found = []
    header_start = 0
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ";}":
            header_start = i + 1
        elif c == "{":
            kind, name, offset = classify(text[header_start:i])
            if kind == "container":
                header_start = i + 1
            else:
                end = matching(text, i, "{", "}")
                if kind == "function":
                    first = line_at[min(header_start + offset, n - 1)]
                    last = line_at[min(end, n - 1)]
                    length = last - first + 1
                    if length > limit:
                        found.append((first, name, length))
                    header_start = end + 1
                i = end
        i += 1
    return found


def files_under(paths):
    for p in paths:
        if os.path.isfile(p):
            yield p
            continue
        for root, dirs, names in os.walk(p):
            dirs.sort()
            for name in sorted(names):
                yield os.path.join(root, name)


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = argv[1:] or [os.path.relpath(os.path.join(root, "src"))]
    offenders = 0
    for path in files_under(paths):
        with open(path, "rb") as f:
            lines = f.read().count(b"\n")
        if lines > MAX_FILE_LINES:
            print(f"{path}:1 (file) {lines} lines")
            offenders += 1
        if path.endswith(CPP_SUFFIXES):
            for first, name, length in long_functions(path, MAX_FUNCTION_LINES):
                print(f"{path}:{first} {name} {length} lines")
                offenders += 1
    if offenders:
        print(
            f"size check: {offenders} over the limits (files {MAX_FILE_LINES} lines, "
            f"functions {MAX_FUNCTION_LINES})"
        )
        return 1
    print(f"size check: no file over {MAX_FILE_LINES} lines, no function over {MAX_FUNCTION_LINES}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
