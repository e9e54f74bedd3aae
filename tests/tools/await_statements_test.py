"""The await-statements checker on small sources: what it must find, and what
it must leave alone (literals, comments, names built beforehand, the marked
demonstration of the fault)."""
import importlib.machinery
import importlib.util
import pathlib
import sys
import tempfile
import unittest

CHECKER = sys.argv.pop(1)
loader = importlib.machinery.SourceFileLoader("await_statements", CHECKER)
spec = importlib.util.spec_from_loader("await_statements", loader)
checker = importlib.util.module_from_spec(spec)
loader.exec_module(checker)

# (what the case is, the source, the lines the checker must report)
CASES = [
    ("a lambda passed to the awaited call",
     "auto x = co_await f([&] { return 1; });\n", [1]),
    ("a braced value passed to the awaited call",
     "auto x = co_await f(Options{.a = 1});\n", [1]),
    ("braced options further down a chained query",
     "auto rows = co_await backend.from(\"t\")\n"
     "                .order(\"a\", {.ascending = false})\n"
     "                .as<Rows>();\n", [1]),
    ("the lambda built in a statement of its own",
     "auto cb = [&] { return 1; };\nauto x = co_await f(cb);\n", []),
    ("an await in a condition, braces only in the block",
     "if (auto x = co_await f(); x) {\n  g({1});\n}\n", []),
    ("a brace in a string literal",
     "co_await send(\"{\\\"t\\\":1}\");\n", []),
    ("a brace in a raw string literal",
     "co_await send(R\"({\"t\":1})\");\n", []),
    ("a brace in a comment",
     "co_await tick();  // { not code }\n", []),
    ("the awaited result returned",
     "co_return co_await outcome;\n", []),
    ("the marked demonstration of the fault",
     "auto x = co_await f([] {});  // " + checker.ALLOWED + "\n", []),
    ("a second statement on the next line breaks the rule",
     "co_await a();\nauto y = co_await b({1, 2});\n", [2]),
]


class AwaitStatements(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, source, expected in CASES:
                with self.subTest(name):
                    path = pathlib.Path(folder, "case.cpp")
                    path.write_text("Task<void> run() {\n" + source + "}\n")
                    # One line of wrapper before the case's first line.
                    found = [line - 1 for line, _ in checker.findings(path)]
                    self.assertEqual(found, expected)

    def test_exit_status(self):
        with tempfile.TemporaryDirectory() as folder:
            kept = pathlib.Path(folder, "kept.cpp")
            kept.write_text("Task<void> run() { co_await tick(); }\n")
            broken = pathlib.Path(folder, "broken.cpp")
            broken.write_text("Task<void> run() { co_await f([] {}); }\n")
            self.assertEqual(checker.main(["await-statements", str(kept)]), 0)
            self.assertEqual(checker.main(["await-statements", str(kept), str(broken)]), 1)


if __name__ == "__main__":
    unittest.main()
