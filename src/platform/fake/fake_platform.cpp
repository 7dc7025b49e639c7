// The in-memory platform used by unit tests.
