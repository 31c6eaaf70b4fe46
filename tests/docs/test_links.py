"""Every relative link and #anchor in the project's Markdown files resolves, by GitHub's rules
for anchors; and the check itself finds what is broken and leaves code and the web alone."""

import os
import tempfile
import unittest

from markdown_links import brokenLinks, slug

REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class ProjectLinksTest(unittest.TestCase):
    def test_every_relative_link_and_anchor_resolves(self):
        self.assertEqual(brokenLinks(REPOSITORY), [])


class LinkCheckTest(unittest.TestCase):
    def test_anchors_are_githubs(self):
        cases = {
            "What the tool can do once connected (Linux)":
                "what-the-tool-can-do-once-connected-linux",
            "64-bit ARM (arm64)": "64-bit-arm-arm64",
            "Settings › Privacy & security": "settings--privacy--security",
            "no_new_privs and --timeout": "no_new_privs-and---timeout",
            "Ça marche — vraiment?": "ça-marche--vraiment",
        }
        for heading, anchor in cases.items():
            with self.subTest(heading):
                self.assertEqual(slug(heading), anchor)

    def test_broken_links_are_found_and_code_and_the_web_are_not_followed(self):
        with tempfile.TemporaryDirectory(prefix="pemberix-links-") as top:
            os.makedirs(os.path.join(top, "docs", "sub"))
            files = {
                "docs/b.md": "# B\n\n## Second `part`\n",
                "docs/f.txt": "text\n",
                "docs/a.md": "\n".join([
                    "# Title", "## Same", "## Same", "<a id=\"kept\"></a>",
                    "[ok](b.md#second-part) [again](#same-1) [html](#kept) [folder](sub/)",
                    "[line](f.txt#L3) [web](https://example.org/missing.md) [mail](mailto:a@b.c)",
                    "`[in code](nowhere.md)`",
                    "```", "[fenced](nowhere.md)", "```",
                    "[missing](c.md)",
                    "[bad anchor](b.md#nope)",
                    "[third](#same-2)",
                    "[outside](../../x.md)",
                    "[not markdown](f.txt#part)",
                    "[ref]: /docs/none.md",
                ]),
            }
            for name, text in files.items():
                with open(os.path.join(top, name), "w", encoding="utf-8") as file:
                    file.write(text)
            self.assertEqual(brokenLinks(top), [
                "docs/a.md:11: c.md: no such file or folder",
                "docs/a.md:12: b.md#nope: no heading or anchor 'nope' in docs/b.md",
                "docs/a.md:13: #same-2: no heading or anchor 'same-2' in docs/a.md",
                "docs/a.md:14: ../../x.md: leads outside the repository",
                "docs/a.md:15: f.txt#part: an anchor into a file that is not Markdown",
                "docs/a.md:16: /docs/none.md: no such file or folder",
            ])


if __name__ == "__main__":
    unittest.main()
