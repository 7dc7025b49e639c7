// Shared set-up for every unit test file; the native test double is installed per test file.
export {};
