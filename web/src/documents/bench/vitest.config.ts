import { defineConfig } from "vitest/config";

// Source-import benchmarks in Chromium against the built pages, each beside its native
// counterpart on the same input: `npm run bench:sources`. Not part of the test runs.
export default defineConfig({
  test: {
    environment: "node",
    include: ["src/documents/bench/**/*.bench-run.ts"],
    globalSetup: ["test/browser/globalSetup.ts"],
    fileParallelism: false,
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
