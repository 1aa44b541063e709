"""This module holds the one list of end-to-end cases. Each case module marks
its cases with `@case(...)`, which also carries what CTest needs to run one:
its timeout, its labels, whether it needs root, whether it runs only in the
sanitizer tree and whether it keeps its screenshots. `python3 -m tests.e2e
--list-cmake` prints the list as CMake calls, which the build takes at
configure time."""

from .processes import Skip

CASES = {}


def case(timeout=120, labels=(), needs_root=False, sanitized_only=False, keeps_screenshots=False, name=None):
    """Registers the decorated function as the case of its name (or `name`)."""
    def register(function):
        named = name or function.__name__
        if named in CASES:
            raise ValueError("two cases named %s" % named)
        function.ctest = {"timeout": timeout, "labels": tuple(labels) + (("root",) if needs_root else ()),
                          "sanitized_only": sanitized_only, "keeps_screenshots": keeps_screenshots}
        CASES[named] = function
        return function
    return register


# The browser engines a page's case runs in; Chromium's case keeps the
# function's name, each other engine's has the engine's after it.
ENGINES = ("chromium", "firefox", "webkit")


def engine_case(timeout=120, labels=("web",), not_in=None, engines=ENGINES):
    """Registers the decorated function, which takes the session and an
    engine's name, as one case for each of `engines`, labelled with the
    engine's name too. `not_in` ({engine: why}) names the engines where
    the case cannot run, and why: there it is skipped with that reason."""
    def register(function):
        for engine in engines:
            why = (not_in or {}).get(engine)

            def run(session, engine=engine, why=why):
                if why:
                    raise Skip("not in %s: %s" % (engine, why))
                return function(session, engine)
            run.__doc__ = function.__doc__ if engine == "chromium" else "In %s: %s" % (engine, function.__doc__)
            named = function.__name__ if engine == "chromium" else "%s_%s" % (function.__name__, engine)
            case(timeout=timeout, labels=tuple(labels) + (engine,), name=named)(run)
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
