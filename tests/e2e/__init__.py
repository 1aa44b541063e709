"""This package holds the end-to-end tests: they run the real viewer on display
servers of their own, driven the way a user drives it. `session` starts and
stops the servers and programs; the cases are plain functions in the *_cases
modules, run one at a time by `python3 -m tests.e2e CASE` from the repository
root."""
