#!/usr/bin/python3
"""Checks that every relative link in the project's Markdown files leads somewhere: the file or
folder it names exists in the repository, and its #anchor names a heading of that Markdown file
as GitHub renders it. Links with a scheme (https:, mailto:) are not followed.

Usage: markdown_links.py [REPOSITORY]  (prints each broken link; exit status 1 if there is one)"""

import os
import re
import subprocess
import sys
import unicodedata
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})(?:[ \t]+(.*?))?(?:[ \t]+#+)?[ \t]*$")
# An inline link or image: [text](destination "title"), the destination bare or in <>.
INLINE_LINK = re.compile(r"\]\(\s*(<[^>\n]*>|[^)\s]+)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
HTML_ANCHOR = re.compile(r"<a\s[^>]*\b(?:id|name)\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)
HTML_HREF = re.compile(r"<a\s[^>]*\bhref\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)
SCHEME = re.compile(r"^(?:[A-Za-z][A-Za-z0-9+.-]*:|//)")
# GitHub's own anchors for lines of a file that is not rendered as Markdown.
LINE_ANCHOR = re.compile(r"^L\d+(?:-L\d+)?$")


def withoutCodeSpans(line):
    """The line with each code span's text blanked out, so that nothing in code is a link."""
    return re.sub(r"(`+)(.+?)\1", lambda match: " " * len(match.group(0)), line)


def headingText(raw):
    """The text GitHub renders for a heading's source: code spans keep their text, links their
    label, and HTML tags and emphasis markers go."""
    text = re.sub(r"(`+)(.+?)\1", lambda match: match.group(2).strip(), raw)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"<[^>]+>", "", text)
    return text.strip()


def slug(text):
    """GitHub's anchor for a heading's text: lower case; letters, digits, marks, '-', '_' and
    spaces kept and everything else dropped; each space a '-'."""
    kept = "".join(character for character in text.lower()
                   if character in "-_ " or unicodedata.category(character)[0] in "LNM")
    return kept.replace(" ", "-")


def proseLines(text):
    """(line number, line) for each line outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opened = FENCE.match(line)
        if fence is None:
            if opened:
                fence = opened.group(1)
                continue
            yield number, line
        elif opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence) \
                and not line.strip()[len(opened.group(1)):].strip():
            fence = None


def anchors(text):
    """Every anchor a Markdown file offers: its headings' (a repeated one numbered -1, -2, … as
    GitHub numbers them) and its HTML elements' ids and names."""
    found = set()
    seen = {}
    for _, line in proseLines(text):
        heading = HEADING.match(line)
        if heading:
            base = slug(headingText(heading.group(2) or ""))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
        found.update(HTML_ANCHOR.findall(line))
    return found


def links(text):
    """(line number, destination) for each link of a Markdown file outside code."""
    for number, line in proseLines(text):
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1).strip("<>")
            continue
        prose = withoutCodeSpans(line)
        for match in INLINE_LINK.finditer(prose):
            yield number, match.group(1).strip("<>")
        for destination in HTML_HREF.findall(prose):
            yield number, destination


def markdownFiles(repository):
    """The repository's Markdown files, relative to it: those git knows of or would add, or,
    outside a git checkout, every one outside the build trees."""
    listed = subprocess.run(["git", "-C", repository, "ls-files", "--cached", "--others",
                             "--exclude-standard", "-z", "--", "*.md"],
                            capture_output=True, text=True)
    if listed.returncode == 0:
        return sorted(path for path in listed.stdout.split("\0")
                      if path and os.path.isfile(os.path.join(repository, path)))
    found = []
    for directory, subdirectories, files in os.walk(repository):
        subdirectories[:] = [name for name in subdirectories
                             if not name.startswith((".git", "build")) and name != "node_modules"]
        found += [os.path.relpath(os.path.join(directory, name), repository)
                  for name in files if name.endswith(".md")]
    return sorted(found)


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def brokenLinks(repository):
    """'file:line: destination: why' for each relative link that does not resolve."""
    repository = os.path.realpath(repository)
    cachedAnchors = {}

    def anchorsOf(path):
        if path not in cachedAnchors:
            cachedAnchors[path] = anchors(read(path))
        return cachedAnchors[path]

    problems = []
    for relative in markdownFiles(repository):
        source = os.path.join(repository, relative)
        for number, destination in links(read(source)):
            if SCHEME.match(destination):
                continue
            path, _, anchor = destination.partition("#")
            path = unquote(path)
            if not path:
                target = source
            elif path.startswith("/"):
                target = os.path.join(repository, path.lstrip("/"))
            else:
                target = os.path.join(os.path.dirname(source), path)
            target = os.path.realpath(target)
            where = "%s:%d: %s" % (relative, number, destination)
            if os.path.commonpath([repository, target]) != repository:
                problems.append("%s: leads outside the repository" % where)
            elif not os.path.exists(target):
                problems.append("%s: no such file or folder" % where)
            elif anchor and target.endswith(".md") and os.path.isfile(target):
                if unquote(anchor) not in anchorsOf(target):
                    problems.append("%s: no heading or anchor '%s' in %s"
                                    % (where, anchor, os.path.relpath(target, repository)))
            elif anchor and not LINE_ANCHOR.match(anchor):
                problems.append("%s: an anchor into a file that is not Markdown" % where)
    return problems


if __name__ == "__main__":
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    broken = brokenLinks(top)
    print("\n".join(broken) if broken else "every relative link resolves")
    sys.exit(1 if broken else 0)
