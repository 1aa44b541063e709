"""This module holds the one list of end-to-end cases. Each case module marks
its cases with `@case(...)`, which also carries what CTest needs to run one:
its timeout, its labels, whether it needs root, whether it runs only in the
sanitizer tree and whether it keeps its screenshots. `python3 -m tests.e2e
--list-cmake` prints the list as CMake calls, which the build takes at
configure time."""

CASES = {}


def case(timeout=120, labels=(), needs_root=False, sanitized_only=False, keeps_screenshots=False):
    """Registers the decorated function as the case of its name."""
    def register(function):
        if function.__name__ in CASES:
            raise ValueError("two cases named %s" % function.__name__)
        function.ctest = {"timeout": timeout, "labels": tuple(labels) + (("root",) if needs_root else ()),
                          "sanitized_only": sanitized_only, "keeps_screenshots": keeps_screenshots}
        CASES[function.__name__] = function
        return function
    return register


def cmake_calls():
    """Returns one e2e_add call a line (tests/e2e/CMakeLists.txt defines it)."""
    lines = []
    for name, function in CASES.items():
        ctest = function.ctest
        words = [name, "TIMEOUT", str(ctest["timeout"])]
        if ctest["labels"]:
            words += ["LABELS"] + list(ctest["labels"])
        words += [flag for flag, on in (("SANITIZED_ONLY", ctest["sanitized_only"]),
                                        ("KEEPS_SCREENSHOTS", ctest["keeps_screenshots"])) if on]
        lines.append("e2e_add(%s)" % " ".join(words))
    return "\n".join(lines)
