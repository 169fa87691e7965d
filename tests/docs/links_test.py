"""Every relative link of the README and the user's guide reaches a file of
the repository, and, with a #fragment, a heading of that page.

    python3 links_test.py SOURCE_DIR
"""
import os
import re
import sys

SOURCE_DIR = sys.argv[1]
LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+ (.*)$", re.MULTILINE)


def anchor(heading):
    """The fragment a Markdown renderer gives a heading: lower case, no
    punctuation except '-' and '_', blanks as '-'."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        return {anchor(h) for h in HEADING.findall(f.read())}


def pages():
    yield os.path.join(SOURCE_DIR, "README.md")
    yield os.path.join(SOURCE_DIR, "CHANGELOG.md")
    yield os.path.join(SOURCE_DIR, "examples", "README.md")
    docs = os.path.join(SOURCE_DIR, "docs")
    for name in sorted(os.listdir(docs)):
        if name.endswith(".md"):
            yield os.path.join(docs, name)


def main():
    broken = []
    checked = 0
    for page in pages():
        with open(page, encoding="utf-8") as f:
            text = f.read()
        for target in LINK.findall(text):
            if re.match(r"^[a-z]+:", target):
                continue  # not a file of the repository
            checked += 1
            path, _, fragment = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = f"{os.path.relpath(page, SOURCE_DIR)}: ({target})"
            if not os.path.exists(resolved):
                broken.append(f"{where}: no {os.path.relpath(resolved, SOURCE_DIR)}")
            elif fragment and (not resolved.endswith(".md") or fragment not in anchors(resolved)):
                broken.append(f"{where}: no heading #{fragment}")
    for line in broken:
        print(line)
    print(f"{checked} links checked, {len(broken)} broken")
    return 1 if broken or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
